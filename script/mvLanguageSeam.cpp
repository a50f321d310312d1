// The "not available" answers of the language seam, and the installed seam.
#include "script/mvLanguageSeam.h"

namespace {

// Never destroyed, so values that die during static destruction still reach a seam.
mvLanguageSeam* notAvailable() {
    static mvLanguageSeam* base = new mvLanguageSeam;
    return base;
}

// Returning a reference lets setLanguageSeam assign through the same slot that languageSeam reads.
// The slot is set up on the first call, so a seam is there even for a value used during static
// initialization.
mvLanguageSeam*& installed() {
    static mvLanguageSeam* current = notAvailable();
    return current;
}

} // namespace

bool mvLanguageSeam::isHandlerEnabled(mvFunction*) { return false; }

mvVariant* mvLanguageSeam::runHandler(mvFunction*, const mvArgList&, mvVariant*, const mvBlock*) {
    return nullptr;
}

void mvLanguageSeam::forgetEvent(mvFunction*, mvScriptObject*, const std::string&) {}
std::string mvLanguageSeam::scriptFileName(mvScript*) { return std::string(); }

bool mvLanguageSeam::callFunction(mvScript*, const std::string&, const mvArgList&,
                                  mvVariant*& result, const mvBlock*) {
    // Clears the caller's pointer even though the call fails, so a caller that looks at result
    // after false finds null, not a stale value.
    result = nullptr;
    return false;
}

mvVariant* mvLanguageSeam::getGlobal(mvScript*, const std::string&, const mvBlock*) {
    return nullptr;
}

// The value is adopted, so its reference must be given up here although nothing is stored; without
// the release it would leak. Null is accepted.
void mvLanguageSeam::setVariable(mvScript*, const std::string&, mvVariant* value, const mvBlock*) {
    if (value)
        value->release();
}

bool mvLanguageSeam::updateFileVars(mvScript*, const mvArgList&, std::string&) { return false; }
void mvLanguageSeam::clearEvent(mvScript*, mvScriptObject*, const std::string&) {}
void mvLanguageSeam::reportError(const mvBlock*, const std::string&) {}

mvBlock* mvLanguageSeam::parseMacro(mvBlock*, const std::string&, const mvArgList&) {
    return nullptr;
}

mvVariant* mvLanguageSeam::evaluateMacro(mvBlock*) { return nullptr; }
void mvLanguageSeam::deleteBlock(mvBlock*) {}

mvLanguageSeam& languageSeam() { return *installed(); }
// Mapping null to the base keeps the slot non-null, which languageSeam relies on when it
// dereferences without a check.
void setLanguageSeam(mvLanguageSeam* seam) { installed() = seam ? seam : notAvailable(); }
