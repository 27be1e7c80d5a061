// Free-form (list-directed) output and input on records.
#pragma once
#include <span>
#include <string>

#include "recio/format.h"
#include "recio/recio.h"

namespace tarvex::recio::list {

// Appends the items to `rec` in gfortran's list-directed layout (a record starts with one
// blank); a record that would pass column 80 is handed to `sink` and continues on a new
// record that starts with one blank. The last record is left in `rec`.
int write(std::span<const Item> items, std::string& rec, fmt::RecordSink& sink);

// Reads the items from `rec` (the first record of the statement, already fetched) and as many
// further records as the values need. Null values and values cut off by '/' leave the items
// unchanged.
int read(std::span<const Item> items, std::string& rec, fmt::RecordSource& src);

}  // namespace tarvex::recio::list
