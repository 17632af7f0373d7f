#pragma once




// What the SQLite engine behind the driver accepts. Engines before 3.44 know
// no ORDER BY inside an aggregate call and no CONCAT; the view queries then
// run an equivalent statement and put the order in themselves.
namespace SqliteFeatures {

// True when the engine takes ORDER BY inside aggregate calls and CONCAT.
// Asked once per process, on the calling thread's connection.
bool orderedAggregates();

} // namespace SqliteFeatures
