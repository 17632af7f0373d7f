#pragma once

// Registers the entity types (and their lists) that travel in queued signals and
// in variants. Runs once when the core library loads; calling it again is harmless.
void registerEntityMetaTypes();
