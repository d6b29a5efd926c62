// Testing a filter against a record allocates nothing: every condition form the query
// builder writes reads the record's bytes in place. Counted with a replaced operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/platform/expr/expr_fixture.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// The replacements pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (counting) ++allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace vortel::expr::testing {
namespace {

using Allocations = ExprTest;

TEST_F(Allocations, NoneWhenTestingTheQueryBuildersConditions) {
  constexpr std::string_view kFilters[] = {
      "AGE > 30 .AND. (CITY = 'BOSTON' .OR. CITY = 'SALEM')",
      "SALARY <= 800.00",
      "BORN >= ctod('12/31/99')",
      "CITY <> 'BOSTON'",
      "AT(\"OST\", CITY) > 0",
      "SOUNDEX(NAME) = SOUNDEX('SMITH')",
      "MEMBER .AND. (AGE < 40) .OR. ! MEMBER",
      "DELETED() .OR. UPPER(CITY) = 'BOSTON'",
      "",
  };
  for (std::string_view text : kFilters) {
    SCOPED_TRACE(text);
    ProgramPtr p = compile(text, ctx);
    int selected = 0;
    allocations = 0;
    counting = true;
    for (std::size_t i = 0; i < people.count(); ++i) selected += p->test({&ctx, people.record(i)});
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_GE(selected, 0);
  }
}

TEST_F(Allocations, NoneWhenBuildingAKeyIntoAReusedBuffer) {
  std::string key;
  key.reserve(64);
  for (std::string_view text : {"NAME+CITY", "DTOS(BORN)+CITY", "UPPER(NAME)+STR(AGE,3)"}) {
    SCOPED_TRACE(text);
    ProgramPtr p = compile(text, ctx);
    allocations = 0;
    counting = true;
    for (std::size_t i = 0; i < people.count(); ++i) {
      key.clear();
      p->append_text({&ctx, people.record(i)}, key);
    }
    counting = false;
    EXPECT_EQ(allocations, 0);
  }
}

}  // namespace
}  // namespace vortel::expr::testing
