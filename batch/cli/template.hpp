// A study file to start from (--template): every entry of a variant with the
// question the dialog asks for it as its comment, and the values of the
// example studies, so that it runs as it is.
#pragma once

#include <string>

namespace cbmsim {

/// The lowest and highest variant a template is made for.
inline constexpr int kFirstVariant = 1;
inline constexpr int kLastVariant = 4;

/// The study file of variant VV (1 to 4): a heading, then for every entry
/// the dialog asks in that variant its question as a comment and its line
/// `NAME = value`; an entry that depends on another one's value (LOMA on the
/// law, AP1 and UM on the variant) and is not asked is there too, commented
/// out, with the condition under which it is asked.
std::string study_template(int VV);

}  // namespace cbmsim
