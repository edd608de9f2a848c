#pragma once

#include "ElectionRecord.h"

#include <string>

namespace jov::record {

// The record's file in a published directory.
inline constexpr const char* kRecordFileName = "record.json";

// Writes DIR/record.json (the directory is created when missing). Group elements, scalars and digests are
// lower-case hex; docs/verifiability.md lists every field.
bool writeElectionRecord(const std::string& dir, const ElectionRecord& record, std::string& error);

// Reads DIR/record.json. Every group element and scalar is checked to be a canonical encoding as it is read; a
// failure names the field ("rounds[0].ballots[3].selections[2].alpha: not a group element").
bool readElectionRecord(const std::string& dir, ElectionRecord& record, std::string& error);

// The same, to and from a JSON text (the bulletin board and tests use it).
std::string electionRecordJson(const ElectionRecord& record);
bool parseElectionRecord(const std::string& text, ElectionRecord& record, std::string& error);

} // namespace jov::record
