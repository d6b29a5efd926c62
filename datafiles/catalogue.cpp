#include "datafiles/catalogue.h"

#include <array>
#include <cstdint>

#include "platform/core/text.h"
#include "platform/core/value.h"
#include "toolkit/table_making.h"

namespace vortel::datafiles {
namespace {

const std::array<table::FieldSpec, 4> kCatalogueFields = {{
    {"DESCRIP", 'C', kDescripWidth, 0},
    {"MFILTER", 'M', 10, 0},
    {"MEFILTER", 'M', 10, 0},
    {"FILENAME", 'C', kFileNameWidth, 0},
}};

// Stores a value the field was made for; a refusal means the table is not what the desk
// made, which it cannot go on from.
void put(Runtime& rt, table::Table& t, std::string_view field, const Value& value) {
  Status stored = t.put(field, value);
  if (!stored.ok()) rt.fail(stored.error().describe());
}

std::string text_of(const table::Table& t, std::string_view field) {
  const Value v = t.get(field);
  return v.is_character() ? v.text() : std::string();
}

}  // namespace

std::span<const table::FieldSpec> catalogue_fields() {
  return kCatalogueFields;
}

bool catalogue_exists(Runtime& rt) {
  return rt.env().exists(rt.tables().file_path(kCatalogueFile, ".dbf"));
}

void create_catalogue(Runtime& rt) {
  toolkit::create_through_definitions(rt, kCatalogueDefinitions, kCatalogueFile, kCatalogueFields);
}

int open_catalogue(Runtime& rt) {
  table::Workspace& ws = rt.tables();
  // Tested before any area is selected, so this 0 needs no selection put back; the one at the end
  // does.
  if (ws.area_of(kCatalogueFile) != 0) return 0;
  const int selected = ws.selected();
  int area = 0;
  rt.guarded([&] {
    ws.select(0);
    area = ws.selected();
  });
  if (rt.use(kCatalogueFile, {}, area)) return area;
  ws.select(selected);
  return 0;
}

void tidy_catalogue(Runtime& rt, table::Table& catalogue) {
  rt.guarded([&] {
    // Packed only when a record is marked deleted (now, or by an earlier delete), so that
    // a catalogue in order is never rewritten: it may sit where the desk cannot write.
    std::uint32_t kept = 0;
    for (catalogue.go_top(); !catalogue.eof(); catalogue.skip(1)) {
      const std::string description = text_of(catalogue, kDescripField);
      if (description.empty() || description.front() == ' ')
        catalogue.delete_record();
      else
        ++kept;
    }
    if (kept < catalogue.reccount()) catalogue.pack();
    catalogue.go_top();
  });
}

Query read_query(Runtime& rt, const table::Table& catalogue) {
  Query q;
  rt.guarded([&] {
    q.description = text_of(catalogue, kDescripField);
    q.filter = text_of(catalogue, kFilterField);
    q.words = text_of(catalogue, kWordsField);
    q.file_name = text_of(catalogue, kFileNameField);
  });
  return q;
}

void write_query(Runtime& rt, table::Table& catalogue, const Query& query) {
  rt.guarded([&] {
    put(rt, catalogue, kDescripField, Value::character(query.description));
    put(rt, catalogue, kFilterField, Value::character(query.filter));
    put(rt, catalogue, kWordsField, Value::character(query.words));
    put(rt, catalogue, kFileNameField, Value::character(query.file_name));
    catalogue.commit();
  });
}

std::string catalogue_name(std::string_view listed) {
  return pad_right(listed, kFileNameWidth);
}

}  // namespace vortel::datafiles
