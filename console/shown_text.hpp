// Text that came from the user or from a file, made safe to show back: a
// stray escape sequence must not repaint the screen, and a huge token must
// not flood it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cbmsim {

/// The text with every control character (below U+0020, and DEL) and every
/// byte that is not part of valid UTF-8 written as `\xHH`, and a backslash
/// as `\\`, so that the shown text is unambiguous. Valid UTF-8 sequences
/// (Cyrillic, say) are kept as they are.
std::string escaped(std::string_view text);

/// The columns that UTF-8 text takes on a terminal: one per code point (the
/// program writes no wide or combining characters).
std::size_t text_columns(std::string_view text);

/// The token escaped and cut as shown_token does, in double quotes: how a
/// message shows what was typed or read.
std::string quoted(std::string_view token);

/// How many code points of a quoted token are shown before it is cut.
inline constexpr std::size_t kQuotedLength = 40;

/// The token escaped and cut after kQuotedLength code points of the
/// original, with "…" where it was cut.
std::string shown_token(std::string_view text);

/// The text with a line end in place of the blank before every word that
/// would end past `width` columns (code points), so that a screen that wraps
/// after its last column never cuts a word. A word wider than the line
/// stays whole on a line of its own. No line end is added at the end.
std::string broken_at_blanks(std::string_view text, std::size_t width);

}  // namespace cbmsim
