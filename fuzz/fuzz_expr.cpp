// Expression text from anywhere: compiling, evaluating, testing, building key text and
// `&` substitution of arbitrary bytes against a small table and a few variables must
// either work or give an EvalError; never crash, hang or leak. The first byte chooses
// SET EXACT; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/core/text.h"
#include "platform/expr/expr.h"

namespace {

using namespace vortel;

// NAME C 10, AGE N 5 2, BORN D 8, OK L 1, NOTES M 10; byte 0 is the deletion flag.
constexpr char kRecord[] = " SMITH      42.5019890405T0000000001";

// A one-record table and four variables without any files behind them. The answers are fixed, so
// the same input bytes give the same run.
class FuzzContext : public expr::EvalContext {
 public:
  std::optional<expr::FieldRef> find_field(std::string_view alias, std::string_view name) override {
    // No alias means the current area; PEOPLE and OTHER are the two names known, in either case.
    if (!alias.empty() && !iequals(alias, "PEOPLE") && !iequals(alias, "OTHER"))
      return std::nullopt;
    struct Def {
      const char* name;
      char type;
      std::uint32_t offset, width;
      std::uint8_t decimals;
    };
    // Each offset is the one before plus its width, starting at 1 after the deletion flag: 1 + 10
    // = 11, 11 + 5 = 16, 16 + 8 = 24, 24 + 1 = 25.
    static constexpr Def kDefs[] = {{"NAME", 'C', 1, 10, 0},
                                    {"AGE", 'N', 11, 5, 2},
                                    {"BORN", 'D', 16, 8, 0},
                                    {"OK", 'L', 24, 1, 0},
                                    {"NOTES", 'M', 25, 10, 0}};
    for (int i = 0; i < 5; ++i) {
      if (iequals(name, kDefs[i].name)) {
        expr::FieldRef f;
        // OTHER gives a source that is not the current one, so fields of a second work area are
        // reached as well.
        f.source = iequals(alias, "OTHER") ? 3 : expr::kCurrentSource;
        f.index = i;
        f.offset = kDefs[i].offset;
        f.width = kDefs[i].width;
        f.type = kDefs[i].type;
        f.decimals = kDefs[i].decimals;
        return f;
      }
    }
    return std::nullopt;
  }
  // STRPAD is the one function offered, which is why call() does not look at the name it is given.
  bool has_function(std::string_view name) override { return iequals(name, "STRPAD"); }
  const std::uint8_t* record(int) override {
    // The same bytes serve whatever source is asked for.
    return reinterpret_cast<const std::uint8_t*>(kRecord);
  }
  std::string memo(const expr::FieldRef&, const std::uint8_t*) override { return "memo text"; }
  const Value* find_variable(std::string_view name) override {
    if (iequals(name, "TEXT")) return &text_;
    if (iequals(name, "NUM")) return &num_;
    if (iequals(name, "DATA")) return &data_;
    if (iequals(name, "SELF")) return &self_;
    return nullptr;
  }
  Value call(std::string_view, std::span<const Value> args) override {
    // The text decides the arguments, so their number and types have to be checked before they are
    // read.
    if (args.size() != 2 || !args[0].is_character() || !args[1].is_number())
      throw expr::EvalError("Argument error: STRPAD()");
    std::string s = args[0].text();
    const double width = args[1].as_double();
    // The upper bound keeps the input from choosing how much memory is taken: "ab" at width 12
    // gains ten blanks, while at 5000 it stays as it is.
    if (width > 0 && width < 1000 && s.size() < width)
      s.resize(static_cast<std::size_t>(width), ' ');
    // Padding keeps the origin of the text, so data does not lose its mark by passing through the
    // function.
    return Value::character(s, args[0].origin());
  }
  Value table_fact(expr::TableFact fact, int) override {
    return fact == expr::TableFact::kRecno || fact == expr::TableFact::kReccount
               ? Value::number(1)
               : Value::logical(false);
  }
  const expr::EvalSettings& settings() override { return settings_; }
  Date today() override { return *Date::from_ymd(2026, 3, 14); }
  // 13:05:09, as 13 * 3600 + 5 * 60 + 9.
  double seconds_since_midnight() override { return 47109; }

  // Public because the entry function sets it from the first input byte.
  expr::EvalSettings settings_;

 private:
  Value text_ = Value::character("CITY");
  Value num_ = Value::number(3);
  Value data_ = Value::character("NAME", Origin::kData);
  // Names itself and holds a macro, so that expansion and TYPE() meet text leading back to where
  // it began.
  Value self_ = Value::character("TYPE(SELF)+&TEXT");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte is read and skipped below, so there must be one.
  if (size == 0) return 0;
  FuzzContext context;
  context.settings_.exact = (data[0] & 1) != 0;
  // The high four bits, 0 to 15: a first byte of 0x53 gives EXACT on and 5 decimals.
  context.settings_.decimals = data[0] >> 4;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const expr::Frame frame{&context, reinterpret_cast<const std::uint8_t*>(kRecord)};
  try {
    // Expansion is tried by itself, and the compile below takes the original text, so an error
    // here does not stop it.
    const std::string expanded = expr::expand_macros(text, context);
    (void)expanded;
  } catch (const expr::EvalError&) {
  }
  expr::ProgramPtr program;
  try {
    program = expr::compile(text, context);
  } catch (const expr::EvalError&) {
    // Without a program there is nothing further to run. The later steps each catch their own
    // error, so one failing still leaves the next to be tried.
    return 0;
  }
  try {
    const Value v = program->evaluate(frame);
    (void)display(v);
  } catch (const expr::EvalError&) {
  }
  try {
    (void)program->test(frame);
  } catch (const expr::EvalError&) {
  }
  try {
    std::string key;
    program->append_text(frame, key);
  } catch (const expr::EvalError&) {
  }
  try {  // no table in the current work area
    (void)program->evaluate(expr::Frame{&context, nullptr});
  } catch (const expr::EvalError&) {
  }
  return 0;
}
