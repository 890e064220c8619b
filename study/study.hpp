// The study: the seventeen entries of the dialog, the ranges that the model
// relies on, and the dialog that fills them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cbmsim {

class Console;
enum class ReadStatus;

/// The entries of one study, in dialog order. Times are relative to the mean
/// life of the item, the parameter relative to its failure limit (1).
struct STUDY {
  std::int16_t VV = 0;    ///< maintenance variant, 1 to 4
  std::int16_t MM = 0;    ///< life cycles simulated at each periodicity point
  double NN = 0;          ///< smallest relative inspection periodicity
  double DS = 0;          ///< largest relative inspection periodicity
  double NK = 0;          ///< coefficient of variation of the rate
  std::int16_t ZZZZ = 0;  ///< law of the rate: 1 normal, 2 lognormal, 3 Weibull, 4 uniform
  double LOMA = 0;        ///< Weibull coefficient k (law 3 only)
  double AP = 0;          ///< parameter value of the unsatisfactory state
  double TKON = 0;        ///< duration of one inspection
  double TMN = 0;         ///< duration of one planned maintenance
  double TVOS = 0;        ///< duration of one restoration after a failure
  double TRKON = 0;       ///< labour of one inspection, man-hours
  double TRTO = 0;        ///< labour of one planned maintenance, man-hours
  double TRREM = 0;       ///< labour of one restoration, man-hours
  double AP1 = 0;         ///< parameter value of the satisfactory state (variants 3, 4)
  std::int16_t UM = 0;    ///< periodicity reduction in the satisfactory state (variants 3, 4)
  double ZAW = 0;         ///< permissible relative deviation of the periodicity, [0, 1)
};

/// The entries, in dialog order.
enum class Entry { VV, MM, NN, DS, NK, ZZZZ, LOMA, AP, TKON, TMN, TVOS, TRKON, TRTO, TRREM, AP1, UM, ZAW };

inline constexpr int kEntryCount = 17;

/// What is known of an entry apart from its value.
struct EntryInfo {
  Entry entry;
  std::string_view name;  ///< the field name, as in STUDY
  bool integer;           ///< read as a 16-bit integer, else as a real
};

/// The seventeen entries in dialog order.
extern const std::array<EntryInfo, kEntryCount> kEntries;

/// The entry of that name, if any.
std::optional<Entry> find_entry(std::string_view name);
const EntryInfo& entry_info(Entry entry);

/// Whether the dialog asks this entry, given the entries asked before it
/// (LOMA only under law 3, AP1 and UM only in variants 3 and 4).
bool entry_asked(Entry entry, const STUDY& study);

/// Stores a value into its field (integers are already in range).
void set_entry(STUDY& study, Entry entry, double value);
double get_entry(const STUDY& study, Entry entry);

/// Checks a value against the range the computation relies on, given the
/// entries before it. Returns nothing when it is accepted, otherwise one
/// line in Russian saying what is allowed, to follow the quoted entry.
std::optional<std::string> check_entry(Entry entry, double value, const STUDY& study);

/// Refusal of an answer: given what the reader found for an entry (its
/// status, the token as typed and, when ok, the value), returns nothing when
/// the answer is accepted, otherwise one line in Russian that quotes the
/// token and says what is expected.
std::optional<std::string> refusal(Entry entry, ReadStatus status, std::string_view token, double value,
                                   const STUDY& study);

/// Parses a whole token as the entry's type (the dialog's grammar) and checks
/// it as the dialog does. On success stores the value in `value` and returns
/// nothing; otherwise returns the refusal line.
std::optional<std::string> parse_entry(Entry entry, std::string_view token, const STUDY& study, double& value);

/// The lines the dialog writes before it reads the entry, as written: the
/// question, and for a choice the list of choices.
std::vector<std::string_view> entry_prompt(Entry entry);

/// The dialog: writes every prompt, reads and checks every answer, and asks
/// a refused answer again. Returns false when the input ended before the
/// last answer; the entries read so far stay in `study`.
bool ASKSTUDY(Console& console, STUDY& study);

}  // namespace cbmsim
