/*
 * Forwards error texts synchronously to one process-wide function pointer, which a later install
 * replaces.
 */
#include "core/mvErrorReport.h"

namespace {

mvErrorReporter currentReporter = nullptr;

}  // namespace

void setErrorReporter(mvErrorReporter reporter) {
    currentReporter = reporter;
}

void reportEngineError(const std::string& text) {
    if (currentReporter) currentReporter(text);
}
