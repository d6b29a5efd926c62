// Measures the expression engine on a compound query of the builder's kind
//   AGE > 30 .AND. (CITY = 'BOSTON' .OR. CITY = 'SALEM')
// over in-memory dBASE records, beside a hand-written loop doing the same test, plus the
// cost of compiling it and of building an index key. Allocations are counted with a
// replaced operator new.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/expr/expr.h"

namespace {
// Raised by the replaced operator new below. main sets it to zero right before a timed loop and
// reads it right after, so compiling and setting up stay out of the figures.
std::atomic<long> allocations{0};
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// malloc may answer a request for zero bytes with null, which would pass for a failure here, so at
// least one byte is asked for. The standard new[] forwards to this function, so arrays are counted
// too.
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The memory came from malloc, so it must go back through free; the sized form below has to do the
// same, as the language may pick either.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace vortel;
using Clock = std::chrono::steady_clock;

// Records: deletion flag, LNAME C 15, FNAME C 15, CITY C 10, AGE N 3.
constexpr std::uint32_t kRecordSize = 1 + 15 + 15 + 10 + 3;

// Resolves the four fields of the fixed record layout and answers everything else with a constant
// or an empty value. The bytes under test come with each call to test or append_text, so record()
// has none to give.
class BenchContext : public expr::EvalContext {
 public:
  std::optional<expr::FieldRef> find_field(std::string_view alias, std::string_view name) override {
    // There is one unnamed record layout, so a name qualified by an alias resolves to nothing.
    if (!alias.empty()) return std::nullopt;
    struct Def {
      const char* name;
      char type;
      std::uint32_t offset, width;
    };
    // Offsets count from the deletion flag at byte 0: 1 + 15 = 16, 16 + 15 = 31, 31 + 10 = 41, and
    // 41 + 3 = 44, the record size. make_records and hand_written use the same numbers and must
    // change with them.
    static constexpr Def kDefs[] = {
        {"LNAME", 'C', 1, 15}, {"FNAME", 'C', 16, 15}, {"CITY", 'C', 31, 10}, {"AGE", 'N', 41, 3}};
    for (int i = 0; i < 4; ++i) {
      // Case is ignored: main's index key spells its fields in lower case.
      if (iequals(name, kDefs[i].name)) {
        expr::FieldRef f;
        f.index = i;
        f.offset = kDefs[i].offset;
        f.width = kDefs[i].width;
        f.type = kDefs[i].type;
        return f;
      }
    }
    return std::nullopt;
  }
  bool has_function(std::string_view) override { return false; }
  const std::uint8_t* record(int) override { return nullptr; }
  std::string memo(const expr::FieldRef&, const std::uint8_t*) override { return {}; }
  const Value* find_variable(std::string_view) override { return nullptr; }
  Value call(std::string_view, std::span<const Value>) override { return {}; }
  Value table_fact(expr::TableFact, int) override { return Value::number(0); }
  const expr::EvalSettings& settings() override { return settings_; }
  Date today() override { return *Date::from_ymd(2026, 1, 1); }
  double seconds_since_midnight() override { return 0; }

 private:
  expr::EvalSettings settings_;
};

// Starts from a fixed seed, so every run measures the same records. The buffer is filled with
// blanks first, which leaves each deletion flag blank, the dBASE mark of a live record.
std::vector<std::uint8_t> make_records(int count) {
  static const char* kCities[] = {"BOSTON", "SALEM", "WORCESTER", "BOSTONIA", "LOWELL"};
  static const char* kNames[] = {"SMITH", "JONES", "LEE", "O'BRIEN", "JACKSON", "NGUYEN"};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kRecordSize, ' ');
  std::uint32_t seed = 7;
  // A linear congruential step, wrapping modulo 2^32; the shift drops the low bits, which repeat
  // with short periods in such a generator.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < count; ++i) {
    char* r = reinterpret_cast<char*>(bytes.data()) + static_cast<std::size_t>(i) * kRecordSize;
    const std::string lname = pad_right(kNames[next() % 6], 15);
    const std::string fname = pad_right(kNames[next() % 6], 15);
    const std::string city = pad_right(kCities[next() % 5], 10);
    // Ages run from 18 to 77, right-aligned as dBASE stores numbers: 45 becomes one blank and
    // "45".
    const std::string age = pad_left(std::to_string(18 + next() % 60), 3);
    std::memcpy(r + 1, lname.data(), 15);
    std::memcpy(r + 16, fname.data(), 15);
    std::memcpy(r + 31, city.data(), 10);
    std::memcpy(r + 41, age.data(), 3);
  }
  return bytes;
}

// The same test written by hand against the record layout.
bool hand_written(const std::uint8_t* r) {
  int age = 0;
  // Blanks are skipped, so " 45" goes 0, 4, 45.
  for (int i = 41; i < 44; ++i)
    if (r[i] >= '0' && r[i] <= '9') age = age * 10 + (r[i] - '0');
  // Compares only as many bytes as the literal has, so BOSTONIA passes as BOSTON, the way dBASE's
  // = works with EXACT off.
  return age > 30 &&
         (std::memcmp(r + 31, "BOSTON", 6) == 0 || std::memcmp(r + 31, "SALEM", 5) == 0);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  constexpr int kRecords = 4096;
  constexpr int kPasses = 2000;
  constexpr const char* kFilter = "AGE > 30 .AND. (CITY = 'BOSTON' .OR. CITY = 'SALEM')";
  BenchContext context;
  const std::vector<std::uint8_t> records = make_records(kRecords);
  auto record = [&](int i) { return records.data() + static_cast<std::size_t>(i) * kRecordSize; };

  // Compiling.
  constexpr int kCompiles = 20000;
  auto start = Clock::now();
  // The program is dropped each time, so the figure includes freeing it.
  for (int i = 0; i < kCompiles; ++i) expr::compile(kFilter, context);
  const double compile_us = seconds_since(start) / kCompiles * 1e6;

  // Evaluating the filter.
  expr::ProgramPtr filter = expr::compile(kFilter, context);
  long selected = 0;
  allocations = 0;
  start = Clock::now();
  // 2000 passes over 4096 records make 8,192,000 evaluations, the divisor of both figures below.
  // Summing the results keeps the work in use.
  for (int p = 0; p < kPasses; ++p)
    for (int i = 0; i < kRecords; ++i) selected += filter->test({&context, record(i)});
  const double filter_ns = seconds_since(start) / (double(kPasses) * kRecords) * 1e9;
  const double filter_allocs = double(allocations) / (double(kPasses) * kRecords);

  // Counted over the same records and passes, so it can be held against `selected` in the
  // printout.
  long by_hand = 0;
  start = Clock::now();
  for (int p = 0; p < kPasses; ++p)
    for (int i = 0; i < kRecords; ++i) by_hand += hand_written(record(i));
  const double hand_ns = seconds_since(start) / (double(kPasses) * kRecords) * 1e9;

  // Single conditions, for the cost of one comparison and of the call itself.
  long sink = 0;
  double single_ns[3];
  // The constant .T. reads no field, which leaves mostly the cost of the call and the loop.
  const char* kSingles[] = {"AGE > 30", "CITY = 'BOSTON'", ".T."};
  for (int k = 0; k < 3; ++k) {
    expr::ProgramPtr p = expr::compile(kSingles[k], context);
    start = Clock::now();
    for (int pass = 0; pass < kPasses; ++pass)
      for (int i = 0; i < kRecords; ++i) sink += p->test({&context, record(i)});
    single_ns[k] = seconds_since(start) / (double(kPasses) * kRecords) * 1e9;
  }

  // Building an index key into a reused buffer.
  expr::ProgramPtr key = expr::compile("lname+fname", context);
  std::string buffer;
  // Reserved before the counter is reset; the two names' 30 bytes fit, so the buffer itself need
  // not grow while timed.
  buffer.reserve(64);
  std::size_t key_bytes = 0;
  allocations = 0;
  start = Clock::now();
  for (int p = 0; p < kPasses; ++p) {
    for (int i = 0; i < kRecords; ++i) {
      // append_text adds to what is there, so the last key must go first; clearing keeps the
      // capacity.
      buffer.clear();
      key->append_text({&context, record(i)}, buffer);
      key_bytes += buffer.size();
    }
  }
  const double key_ns = seconds_since(start) / (double(kPasses) * kRecords) * 1e9;
  const double key_allocs = double(allocations) / (double(kPasses) * kRecords);

  std::printf("filter: %s\n", kFilter);
  std::printf("  compile                 %8.2f us\n", compile_us);
  std::printf("  evaluate                %8.2f ns per record  (%.3f allocations)\n", filter_ns,
              filter_allocs);
  std::printf("  hand-written loop       %8.2f ns per record\n", hand_ns);
  std::printf("  selected %ld of %ld records (by hand %ld)\n", selected, long(kPasses) * kRecords,
              by_hand);
  for (int k = 0; k < 3; ++k) std::printf("%-25s %8.2f ns per record\n", kSingles[k], single_ns[k]);
  // Printed so that the sums of the single conditions have a use and their loops cannot be dropped
  // as dead code.
  std::printf("  (%ld selected by the single conditions)\n", sink);
  std::printf("index key lname+fname     %8.2f ns per record  (%.3f allocations, %zu bytes)\n",
              key_ns, key_allocs, key_bytes);
  return 0;
}
