// The model reader's program-wide state.
#include "scene/mvReaderState.h"

#include <algorithm>

// Keeps the chain of loads in progress, innermost last, and lends each the context of its nesting
// level, which stays allocated for reuse, so scopes must end in reverse order.
mvVector3 mvReaderState::vertexScale{1, 1, 1};
uint32_t mvReaderState::referenceCount = 0;
std::vector<mvLoadContext*> mvReaderState::s_chain;
std::vector<std::unique_ptr<mvLoadContext>> mvReaderState::s_contexts;
int32_t mvReaderState::s_depth = 0;

mvLoadContext* mvReaderState::current() {
    return s_chain.empty() ? nullptr : s_chain.back();
}

bool mvReaderState::isLoading(const std::string& path) {
    // The whole chain is searched, so A loading B that refers to A is found.
    return std::any_of(s_chain.begin(), s_chain.end(), [&](const mvLoadContext* c) { return c->path == path; });
}

void mvReaderState::resetForTests() {
    vertexScale = {1, 1, 1};
    referenceCount = 0;
}

// Held by pointer, so contexts keep their address when nested loads grow the vector.
mvLoadContext& mvReaderState::contextAtLevel(size_t level) {
    while (s_contexts.size() <= level) s_contexts.push_back(std::make_unique<mvLoadContext>());
    return *s_contexts[level];
}

mvLoadScope::mvLoadScope(const std::string& path)
    : context(mvReaderState::contextAtLevel(mvReaderState::s_chain.size())) {
    context.path = path;
    context.invalid = false;
    mvReaderState::s_chain.push_back(&context);
}

mvLoadScope::~mvLoadScope() {
    mvReaderState::s_chain.pop_back();
}

mvNestingScope::mvNestingScope() : m_entered(++mvReaderState::s_depth <= mvReaderState::NESTING_LIMIT) {
    // A refused level marks the innermost load, which loadFromFile then reports.
    if (!m_entered)
        if (mvLoadContext* load = mvReaderState::current()) load->invalid = true;
}
