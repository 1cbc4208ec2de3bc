// The name rules of the file manager: extensions and what opens them, the target's short
// names, its protected files, the size of a listed target file, and the check that keeps a
// name from splitting or adding to a controller command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connections/TargetFiles.h"  // TargetSizeOf, with the listing it reads

namespace orbiqa {

// The text after the last dot of name, cut to three characters and upper-cased; empty when
// there is no dot.
std::string NameExtension(const std::string& name);
// Programs of the controller, which the file manager never opens as text: the extension
// occurs in "*.EXE;*.COM;*.BIN;*.QRX". A name without extension is no program.
bool IsProgramExtension(const std::string& extension);
// The window a host or target file opens in.
enum class OpenWith { Nothing, ErrorBrowser, TextEditor };
OpenWith HostOpener(const std::string& name);
// A station file on the host: an "INI" extension in a path naming "STATIONS".
bool IsHostStationFile(const std::string& path);

// The target keeps names of at most eight characters and an extension of at most three:
// true when name is longer than that (leading dots are skipped; the extension ends at the
// next dot).
bool IsLongTargetName(const std::string& name);
// Why the target cannot take a host file's name at all: it holds a blank, or a character
// outside ASCII (the controller's names are plain ASCII, one byte a character); empty when
// it can. A long name is no such problem: the target takes it, cut (IsLongTargetName).
std::string TargetNameProblem(const std::string& name);

// The controller's own software, locked (hidden from its directory listing) on its disk:
// "VELDRIM.BIN", "KOSTAB.EXE", "KOSTAB.INI", "QRXR.EXE", "QRXP.EXE", exactly so written.
bool IsProtectedTargetFile(const std::string& name);


// True when names holds name, without regard to case.
bool HasNameIgnoringCase(const std::vector<std::string>& names, const std::string& name);

// A name that goes into a controller command line or a host path must be one plain word
// (CheckTargetName); false, telling the user why, otherwise.
bool AcceptCommandName(const std::string& name);

}  // namespace orbiqa
