// The study: the seventeen entries of the dialog, the ranges that the model
// relies on, and the dialog that fills them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

/// For an entry that is asked only sometimes: the entry that decides it
/// and the condition as the messages say it ("ZZZZ = 3").
struct AskedWhen {
  Entry decided_by;
  std::string_view condition;
};
std::optional<AskedWhen> asked_when(Entry entry);

/// Stores a value into its field (integers are already in range).
void set_entry(STUDY& study, Entry entry, double value);
double get_entry(const STUDY& study, Entry entry);

/// The ranges on which every cycle ends in a bounded number of intervals and
/// every indicator stays finite (the README gives the reason for each).
/// Periodicities, the reduced one of variants 3 and 4 included, in mean
/// lives of the item (under law 3: of the law's own mean rate).
inline constexpr double kMinPeriodicity = 1e-4;
inline constexpr double kMaxPeriodicity = 1e3;
/// Smallest mean rate of law 3 in variants 2 and 4. Their residual interval
/// is the margin to the threshold over the rate 1, so at a mean rate r each
/// covers about the share r of what is left, and the margin takes some
/// ln 2^53 / r = 37 / r intervals to shrink to the precision of the real
/// type: at 0.02 about 1800, and the slowest study with them took 1.85e4
/// intervals per cycle against 1.64e4 without; at 10^-6 a cycle met the
/// guard of RUNCYCLE.
inline constexpr double kMinResidualRate = 0.02;
/// Largest magnitude of the coefficient of variation of the rate: under the
/// normal and the uniform law, under the lognormal law, and under law 3
/// (which needs it positive as well). Laws 1, 2 and 4 take a negative value
/// as the same law as its magnitude.
inline constexpr double kMaxVariation = 100;
inline constexpr double kMaxLognormalVariation = 10;
inline constexpr double kMaxWeibullVariation = 2;
/// Under law 3, the largest ratio of the longest periodicity to the
/// shortest: the range of LOMA that keeps both in the law's mean lives
/// within kMinPeriodicity to kMaxPeriodicity then spans a factor of 2 at
/// least (at 10^7 it would be a single value).
inline constexpr double kMaxWeibullGridRatio = 5e6;
/// The deviation factor lies in [1 - ZAW, 1 + ZAW), ZAW in [0, 1). Under
/// laws 1 and 2 every interval draws its own, and a cycle's intervals add
/// up to their nominal length. Under laws 3 and 4 the factor drawn at a
/// cycle's start holds for its whole life, so that a cycle may run at
/// 1 - ZAW of the periodicity throughout; there the shortest interval,
/// (1 - ZAW) times the shortest periodicity in the law's mean lives
/// (reduced by UM in variants 3 and 4), is held to kMinDeviatedPeriodicity,
/// which bounds such a cycle to some 10^5 intervals, ten times those of the
/// shortest periodicity (ZAW = 0.9 at 10^-4). In variants 2 and 4 the share
/// of the margin that a residual interval covers, (1 - ZAW) times the mean
/// rate, is held to kMinResidualShare: such a cycle takes some
/// ln 2^53 / 0.0004 = 9 * 10^4 residual intervals at most.
inline constexpr double kMinDeviatedPeriodicity = 1e-5;
inline constexpr double kMinResidualShare = 4e-4;
/// Durations (in mean lives) and labour of one inspection, maintenance or
/// restoration; a restoration takes at least kMinRestoration.
inline constexpr double kMaxDuration = 1e3;
inline constexpr double kMinRestoration = 1e-6;
inline constexpr double kMaxLabour = 1e6;

/// Nominal periodicity of point FI of a grid of `points` points from NN to
/// DS: ((DS - NN) / (points - 1)) * (FI - 1) + NN, in this order.
double grid_periodicity(double NN, double DS, int FI, int points);

/// Checks a value of an entry against its range and against every entry it
/// is judged with that is known in `study` (given and within its own range,
/// and asked): the grid of periodicities (NN, DS), the law (NK, ZZZZ, LOMA,
/// with the grid and the variant under law 3), the reduced periodicity (UM
/// with NN, DS and the law), the deviation (ZAW with all of them). The
/// dialog and the study file call it in dialog order, so each constraint is
/// judged at the last of its entries; a value given with the whole study
/// known (a varied entry) is judged against all of them. Returns nothing
/// when it is accepted, otherwise one line in Russian saying what is
/// allowed, to follow the quoted entry.
std::optional<std::string> check_entry(Entry entry, double value, const STUDY& study);

/// The first entry of a whole study, in dialog order, that check_entry
/// refuses with the entries before it known, and its reason; nothing when
/// every asked entry is accepted.
std::optional<std::pair<Entry, std::string>> check_study(const STUDY& study);

/// Refusal of an answer: given what the reader found for an entry (its
/// status, the token as typed and, when ok, the value), returns nothing when
/// the answer is accepted, otherwise one line in Russian that quotes the
/// token (escaped and cut, see shown_token) and says what is expected.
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
