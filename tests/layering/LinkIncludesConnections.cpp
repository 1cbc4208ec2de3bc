// Compiled against the link layer alone: the command layer above it is out of its sight, so
// this file must fail to build (the test that builds it expects the failure).
#include "connections/SettingsStore.h"

int main() { return orbiqa::Settings() == nullptr ? 0 : 1; }
