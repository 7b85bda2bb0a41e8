#pragma once
// The saved profiles inside the shared document. Schema: root["connections"] is a map keyed by
// profile id (lower-case hyphenated UUID); each value is a map with "name" (a collaborative text,
// so concurrent renames merge per character) and last-writer-wins scalars "host", "port",
// "user", "kind", "auth", "last_used", "presence", "group", "favorite".
// Reads never open a transaction; writes open the document's automatic transaction and leave
// committing to the framework. Runs on the thread that owns the document.
#include <string_view>
#include <vector>

#include "platform/doc/document.hpp"
#include "profiles/connection_profile.hpp"

namespace profiles {

// Every well-formed entry in the document's key order, one per id; keys that are not UUIDs and
// values that are not maps are skipped, and malformed fields read as their defaults.
std::vector<ConnectionProfile> load_profiles(const vexa::doc::Document& doc);

// Writes the whole profile. A scalar equal to the stored one is not written again, and the
// name changes by its smallest splice, so rewriting an unchanged profile records nothing.
void upsert_profile(vexa::doc::Document& doc, const ConnectionProfile& profile);

// These do nothing when the id has no connection map.
void rename_profile(vexa::doc::Document& doc, const Uuid& id, std::string_view name);
void set_favorite(vexa::doc::Document& doc, const Uuid& id, bool favorite);
// Deleting a missing id is not an error. Every key naming the id goes, in any letter case.
void delete_profile(vexa::doc::Document& doc, const Uuid& id);

// Moves profiles stored under a key in upper-case letters (written by other tools) to the
// lower-case key every write here uses, so one profile has one key. True when it wrote.
bool canonicalise_keys(vexa::doc::Document& doc);

}  // namespace profiles
