// Start-up and shut-down of the script language.
#pragma once

// Registers the core builtins, fills the constant table (with MVSCRIPT_VERSION and the live
// counters MVSCRIPT_VARIANTCOUNT and MVSCRIPT_BLOCKCOUNT) and connects values and script objects
// to the runtime (event handlers, script values, macros).
void initScriptLanguage();
// Releases the constants, empties the builtin table and reports values and nodes still alive
// ("Possible memoryleak detected.").
void shutdownScriptLanguage();
