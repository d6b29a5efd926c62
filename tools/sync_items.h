// The item texts of a sync between a table and a vdir: a contact's fields merged into its
// vCard, an appointment's into its iCalendar event. An item changed from the table keeps
// every property the table has no field for (more numbers, e-mail, a photo; a location,
// alarms, a series' rule): only what the table holds is set in its text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vortel::tools {

// A record's fields that travel, in UTF-8, in the order of their kind's field list.
using Values = std::vector<std::string>;

// The contact of `uid` with fields FNAME, LNAME, PHONE_NO, EXT, COMPANY, ADDRESS, CITY,
// STATE, ZIP, made from the card `existing` (empty for a new card).
std::string merged_card(std::string_view existing, const std::string& uid, const Values& fields);

// The event of `uid` whose dates hold `versions`: for each date of the event (its
// RECURRENCE-ID text, empty for an event of one date) the fields DATE (YYYYMMDD), TIME
// ("hh:mm", blank for a day's appointment), BRIEF and COMMENTS. `in_item` holds the same
// for the dates the item `existing` has now (empty for a new event). A date of a series
// changed in the table becomes an override of that date; a date the table no longer has is
// excluded from the series. Nothing, with the reason in *why, when the change cannot be
// written (an event of several days, a date the series does not have).
std::optional<std::string> merged_event(std::string_view existing, const std::string& uid,
                                        const std::map<std::string, Values>& versions,
                                        const std::map<std::string, Values>& in_item,
                                        std::string* why);

}  // namespace vortel::tools
