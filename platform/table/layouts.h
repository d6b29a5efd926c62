// The layouts of the accessories' tables: the phone directory phone.dbf, the appointments
// appt.dbf and the help texts help.dbf. The desk makes each table from its packed field
// list, and vortel-db reads and writes the same tables by these names and widths, so both
// take them from here.
//
// A packed field list is three strings: the names in eight-character slots (blank-padded),
// the widths as two-digit pairs and one type letter a field. No field has decimals.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "platform/table/field.h"

namespace vortel::table {

struct PackedLayout {
  static constexpr std::size_t kNameSlot = 8;
  static constexpr std::size_t kWidthSlot = 2;

  std::string_view names;
  std::string_view widths;
  std::string_view types;

  constexpr std::size_t count() const { return types.size(); }

  // The name of field `i` (from 0), without its padding.
  constexpr std::string_view name(std::size_t i) const {
    const std::string_view slot = names.substr(i * kNameSlot, kNameSlot);
    return slot.substr(0, slot.find_last_not_of(' ') + 1);
  }

  // The width of field `i` (from 0).
  constexpr int width(std::size_t i) const {
    const std::string_view pair = widths.substr(i * kWidthSlot, kWidthSlot);
    return (pair[0] - '0') * 10 + (pair[1] - '0');
  }

  // The width of the field named `field`; the build fails where the layout has none.
  consteval int width_of(std::string_view field) const {
    for (std::size_t i = 0; i < count(); ++i)
      if (name(i) == field) return width(i);
    throw "no such field";
  }
};

// The field list a packed layout spells out, as a table is made from it.
std::vector<FieldSpec> unpack_fields(const PackedLayout& layout);

// The names of a layout's fields in table order; the build fails unless the three strings
// hold `N` fields each.
template <std::size_t N>
consteval std::array<std::string_view, N> field_names(const PackedLayout& layout) {
  if (layout.count() != N || layout.names.size() != N * PackedLayout::kNameSlot ||
      layout.widths.size() != N * PackedLayout::kWidthSlot)
    throw "the packed strings do not hold the same fields";
  std::array<std::string_view, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = layout.name(i);
  return out;
}

// phone.dbf: names, number and extension, company, address, and the mailing mark SELECTED
// (logical) last.
inline constexpr PackedLayout kPhoneLayout{
    "FNAME   LNAME   PHONE_NOEXT     COMPANY ADDRESS CITY    STATE   ZIP     SELECTED",
    "15151304202515020501", "CCCCCCCCCL"};
inline constexpr std::array<std::string_view, 10> kPhoneFields = field_names<10>(kPhoneLayout);
// A contact's own fields: every field but the mailing mark, which stays the desk's.
inline constexpr std::span<const std::string_view> kContactFields =
    std::span<const std::string_view>(kPhoneFields).first(9);
inline constexpr int kPhoneNumberWidth = kPhoneLayout.width_of("PHONE_NO");

// appt.dbf: the day, the time "hh:mm" (blank for the whole day), the brief description
// and the comments in a memo.
inline constexpr PackedLayout kAppointmentLayout{"DATE    TIME    BRIEF   COMMENTS", "08055010",
                                                 "DCCM"};
inline constexpr std::array<std::string_view, 4> kAppointmentFields =
    field_names<4>(kAppointmentLayout);
inline constexpr int kTimeWidth = kAppointmentLayout.width_of("TIME");
inline constexpr int kBriefWidth = kAppointmentLayout.width_of("BRIEF");

// help.dbf: the place (PROC and VAR), the text in a memo, the window, its colours, its box
// and its title.
inline constexpr PackedLayout kHelpLayout{
    "PROC    VAR     TEXT    TOPROW  BOTROW  LT_COL  "
    "RT_COL  BOXCOLORTITCOLORTXTCOLORBOXNO   TITLE   ",
    "101010020202020303030130", "CCMNNNNNNNNC"};
inline constexpr std::array<std::string_view, 12> kHelpFields = field_names<12>(kHelpLayout);
// The width of each name of a help place, PROC and VAR.
inline constexpr int kHelpNameWidth = kHelpLayout.width_of("PROC");
static_assert(kHelpLayout.width_of("VAR") == kHelpNameWidth);

}  // namespace vortel::table
