/*
 * Expands a packed layout into field specs that own their names.
 */
#include "platform/table/layouts.h"

#include <string>

namespace vortel::table {

std::vector<FieldSpec> unpack_fields(const PackedLayout& layout) {
  std::vector<FieldSpec> fields;
  fields.reserve(layout.count());
  // Field 2 of kPhoneLayout, for example, becomes PHONE_NO, C, 13, 0.
  for (std::size_t i = 0; i < layout.count(); ++i)
    fields.push_back({std::string(layout.name(i)), layout.types[i], layout.width(i), 0});
  return fields;
}

}  // namespace vortel::table
