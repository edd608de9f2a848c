#pragma once

#include "ElectionRecord.h"

#include <string>

namespace jov::record {

// The bulletin board: DIR/index.html, one static page where a minister types a tracking code and sees whether it
// is in the record, and where anyone sees the totals. The page's data (title, per round its tracking codes,
// candidates and totals) is embedded in it, so it works opened as a file (where browsers refuse to fetch a
// sibling file) as well as from any web server, with no network. Texts from the record are shown as text, never
// as markup. The page itself is resources/verify/index.html.
bool writeBulletinBoard(const std::string& dir, const ElectionRecord& record, std::string& error);

// What `jov-admin publish DIR` writes: DIR/record.json and DIR/index.html beside it.
bool publishElectionRecord(const std::string& dir, const ElectionRecord& record, std::string& error);

// The page's text for a record.
std::string bulletinBoardPage(const ElectionRecord& record);

} // namespace jov::record
