// Statement parser: statement lists, bodies, keyword forms and parameter lists.
#include "script/mvParser.h"

#include "script/mvFunction.h"
#include "script/mvLimits.h"
#include "script/mvNodesStatements.h"
#include "script/mvScript.h"

#include <algorithm>
#include <cstring>

namespace {

// Keyword forms that end their statement; the expression reader stops after them.
const char* const statementKeywords[] = {"if", "with", "while", "for", "foreach", "event"};

} // namespace

bool parseStatements(mvMultiBlock* container, const char* text, int32_t firstLine) {
    mvParser parser(text, firstLine);
    parser.parseStatementList(container);
    return true;
}

mvBlock* parseSingleStatement(mvBlock* parent, const char* text, int32_t firstLine) {
    mvParser parser(text, firstLine);
    mvBlock* expression = parser.parseExpression(parent, ";");
    parser.reportOpenComment(parent);
    if (parser.leftOpen()) {
        if (expression)
            deleteNode(expression);
        return nullptr;
    }
    parser.commitDefinitions();
    return expression;
}

mvParser::mvParser(const char* text, int32_t firstLine)
    : m_cursor{text, firstLine}, m_end(text + std::strlen(text)) {}

mvParser::~mvParser() { dropDefinitions(); }

void mvParser::reportError(const mvBlock* node, const std::string& message) {
    reportErrorAt(node, m_cursor.line, message);
}

void mvParser::reportErrorAt(const mvBlock* node, int32_t line, const std::string& message) {
    // The first error of a statement is the one that tells: the rest follow from it.
    if (m_statementReported)
        return;
    m_statementReported = true;
    reportScriptErrorAt(node, line, message);
}

bool mvParser::expectChar(const mvBlock* node, char expected) {
    if (m_cursor.peek() == expected) {
        m_cursor.step();
        return true;
    }
    if (m_cursor.atEnd()) {
        reportLeftOpen(node, foundText(expected));
        return false;
    }
    if (m_abandoned)
        return false;
    reportError(node,
                      foundText(expected) + " expected, but " + foundText(m_cursor.peek()) + " found");
    return false;
}

void mvParser::closeConstruct(const mvBlock* node, char closing) {
    if (m_cursor.atEnd())
        reportLeftOpen(node, foundText(closing));
    else
        m_cursor.step();
}

void mvParser::reportLeftOpen(const mvBlock* node, const std::string& expected) {
    // Once the text has ended inside something, what else is missing follows from it.
    const bool reported = m_abandoned || leftOpen();
    m_leftOpen = true;
    if (!reported)
        reportError(node, expected + " expected, but end of text found");
}

std::string mvParser::readNameAfterSigil(const mvBlock* node) {
    if (m_cursor.atEnd())
        reportLeftOpen(node, "Name");
    return readName(m_cursor);
}

void mvParser::reportOpenComment(const mvBlock* node) {
    if (m_cursor.openComment && !m_abandoned)
        reportError(node, "*/ expected, but end of text found");
}

bool mvParser::enterLevel(const mvBlock* node) {
    ++m_depth;
    if (m_abandoned)
        return false;
    if (m_depth <= MAX_PARSE_DEPTH && !isStackLow())
        return true;
    reportTooDeep(node);
    return false;
}

void mvParser::reportTooDeep(const mvBlock* node) {
    reportError(node, "Nesting too deep (limit is " + std::to_string(MAX_PARSE_DEPTH) + ")");
    m_abandoned = true;
    m_leftOpen = true; // the statement being read is not complete
    m_cursor.pos = m_end;
}

// text: statements, each ended by ";" unless it ends with a body. The first empty statement
// ends the parse.
void mvParser::parseStatementList(mvMultiBlock* container,
                                  std::vector<const char*>* statementEnds,
                                  std::vector<const char*>* statementStarts) {
    for (;;) {
        m_statementReported = false;
        if (statementStarts) {
            m_startDepth = m_depth + 1;
            m_statementStart = nullptr;
        }
        const char* from = m_cursor.pos;
        mvBlock* statement = parseExpression(container, ";");
        if (!statement)
            break;
        if (leftOpen()) {
            // The text ends inside it (a token, a construct, a body): it is not run, and
            // nothing defined inside it is kept.
            deleteNode(statement);
            break;
        }
        container->addChild(statement);
        commitDefinitions();
        if (statementStarts)
            statementStarts->push_back(m_statementStart ? m_statementStart : from);
        m_cursor.step();
        if (statementEnds)
            statementEnds->push_back(m_cursor.pos);
    }
    if (statementStarts)
        m_startDepth = -1;
    reportOpenComment(container);
    if (leftOpen())
        dropDefinitions();
    else
        commitDefinitions();
    reportUnreadText(container);
}

// What ran stays, but text left unread is reported, at the line where the parse stopped. Only
// blanks, comments and further ";" may follow an empty statement unnoticed.
void mvParser::reportUnreadText(const mvBlock* container) {
    if (m_abandoned || leftOpen())
        return;
    mvCursor rest = m_cursor;
    skipBlanks(rest);
    const int32_t line = rest.line;
    const char found = rest.peek();
    while (rest.peek() == ';') {
        rest.step();
        skipBlanks(rest);
    }
    if (rest.atEnd())
        return;
    reportScriptErrorAt(container, line,
                        "Statement expected, but " + foundText(found) +
                            " found: the rest of the text is not run");
}

// body: "{" statements "}" | one statement. Inside braces a "}" right after a statement is that
// statement's terminator, so only a "}" after a ";" or a body closes the braces.
void mvParser::parseBody(mvMultiBlock* container) {
    if (!enterLevel(container)) {
        leaveLevel();
        return;
    }
    if (m_cursor.peek() == '{') {
        m_cursor.step();
        for (;;) {
            m_statementReported = false;
            mvBlock* statement = parseExpression(container, ";}");
            if (!statement) {
                skipBlanks(m_cursor);
                expectChar(container, '}');
                break;
            }
            container->addChild(statement);
            m_cursor.step();
            skipBlanks(m_cursor);
            if (m_cursor.peek() == '}') {
                m_cursor.step();
                break;
            }
        }
    } else {
        m_statementReported = false;
        mvBlock* statement = parseExpression(container, ";");
        // A body is required, and one statement is ended by its ";" (or its own body).
        if (m_cursor.atEnd())
            reportLeftOpen(container, statement ? ";" : "Statement");
        if (statement) {
            container->addChild(statement);
            m_cursor.step();
        }
    }
    leaveLevel();
}

mvParser::WordResult mvParser::parseKeyword(const std::string& word, mvBlock* parent,
                                            bool& isKeyword) {
    WordResult result;
    isKeyword = true;
    for (const char* keyword : statementKeywords)
        if (word == keyword)
            result.endsStatement = true;
    if (word == "if")
        result.node = parseIf(parent);
    else if (word == "with")
        result.node = parseParenthesised<mvBWith>(parent);
    else if (word == "while")
        result.node = parseParenthesised<mvBWhile>(parent);
    else if (word == "foreach")
        result.node = parseParenthesised<mvBForeach>(parent);
    else if (word == "for")
        result.node = parseFor(parent);
    else if (word == "event")
        result.node = parseEvent(parent);
    else if (word == "return")
        result.node = parseJumpWithValue<mvBReturn>(parent);
    else if (word == "exit")
        result.node = parseJumpWithValue<mvBExit>(parent);
    else if (word == "continue")
        result.node = parseJump<mvBContinue>(parent);
    else if (word == "break")
        result.node = parseJump<mvBBreak>(parent);
    else if (word == "function")
        parseFunction(parent);
    else if (word == "destructor")
        parseDestructor(parent);
    else if (word == "global" || word == "local")
        result.node = parseVariable(parent, word);
    else
        isKeyword = false;
    return result;
}

// "if" "(" condition ")" body [ "else" ( "if" ... | body ) ]; the cursor is at the "(".
mvBIf* mvParser::parseIf(mvBlock* parent) {
    mvBIf* node = place(new mvBIf(parent));
    if (!enterLevel(node)) {
        leaveLevel();
        return node;
    }
    expectChar(node, '(');
    node->setCondition(parseExpression(node, ")"));
    closeConstruct(node, ')');
    skipBlanks(m_cursor);
    parseBody(node);
    // Without an "else" the statement ends with its body: a comment after it that the text
    // ends inside belongs to no statement.
    mvCursor ahead = m_cursor;
    skipBlanks(ahead);
    if (ahead.lookingAt("else")) {
        m_cursor = ahead;
        for (int i = 0; i < 4; ++i)
            m_cursor.step();
        skipBlanks(m_cursor);
        if (m_cursor.lookingAt("if")) {
            m_cursor.step();
            m_cursor.step();
            skipBlanks(m_cursor);
            node->setElse(parseIf(node));
        } else {
            mvMultiBlock* elseBlock = place(new mvMultiBlock(node));
            parseBody(elseBlock);
            node->setElse(elseBlock);
        }
    }
    leaveLevel();
    return node;
}

// "with" | "while" | "foreach" "(" expression ")" body
template <typename Node> mvBlock* mvParser::parseParenthesised(mvBlock* parent) {
    Node* node = place(new Node(parent));
    expectChar(node, '(');
    mvBlock* expression = parseExpression(node, ")");
    if constexpr (std::is_same_v<Node, mvBWith>)
        node->setObject(expression);
    else if constexpr (std::is_same_v<Node, mvBForeach>)
        node->setCollection(expression);
    else
        node->setCondition(expression);
    closeConstruct(node, ')');
    skipBlanks(m_cursor);
    parseBody(node);
    return node;
}

// "for" "(" [start] ";" [condition] ";" [step] ")" body
mvBlock* mvParser::parseFor(mvBlock* parent) {
    mvBFor* node = place(new mvBFor(parent));
    expectChar(node, '(');
    mvBlock* init = parseExpression(node, ";");
    closeConstruct(node, ';');
    mvBlock* condition = parseExpression(node, ";");
    closeConstruct(node, ';');
    mvBlock* step = parseExpression(node, ")");
    closeConstruct(node, ')');
    node->setParts(init, condition, step);
    skipBlanks(m_cursor);
    parseBody(node);
    return node;
}

// "return" | "exit" [value]; the statement goes on to its terminator.
template <typename Node> mvBlock* mvParser::parseJumpWithValue(mvBlock* parent) {
    Node* node = place(new Node(parent));
    node->setValue(parseExpression(node, ";,)}"));
    return node;
}

// "continue" | "break" ";": the ";" stays to end the statement.
template <typename Node> mvBlock* mvParser::parseJump(mvBlock* parent) {
    Node* node = place(new Node(parent));
    if (expectChar(node, ';'))
        --m_cursor.pos;
    return node;
}

void mvParser::parseFunctionBody(mvFunction* function) {
    function->hold();
    parseParameters(function);
    skipBlanks(m_cursor);
    parseBody(function);
    function->unhold();
}

// "function" NAME [parameters] body: stored in the script as soon as it is read, wherever it
// stands.
void mvParser::parseFunction(mvBlock* parent) {
    mvScript* script = parent->getScript();
    mvFunction* function = place(new mvFunction(script));
    const char c = m_cursor.peek();
    if (m_cursor.atEnd())
        reportLeftOpen(parent, "Function name");
    else if (!isNameStart(c))
        reportError(parent, "Function name expected, but " + foundText(c) + " found");
    const std::string name = readName(m_cursor);
    // Kept once whole, so a definition the text ends inside replaces nothing; one that a
    // definition of the same name inside it replaces is not kept.
    const size_t inside = m_definitions.size();
    parseFunctionBody(function);
    const bool replacedInside =
        std::any_of(m_definitions.begin() + std::ptrdiff_t(inside), m_definitions.end(),
                    [&](const Definition& d) { return d.script == script && d.name == name; });
    if (leftOpen() || replacedInside)
        delete function;
    else
        define(script, name, function);
}

// "destructor" body
void mvParser::parseDestructor(mvBlock* parent) {
    mvScript* script = parent->getScript();
    mvFunction* block = place(new mvFunction(script));
    block->hold();
    skipBlanks(m_cursor);
    parseBody(block);
    block->unhold();
    if (leftOpen())
        delete block;
    else
        define(script, "", block);
}

void mvParser::define(mvScript* script, const std::string& name, mvFunction* function) {
    m_definitions.push_back({script, name, function});
    // At its statement's own level a definition is a statement of its own, complete now.
    if (m_depth == 1)
        commitDefinitions();
}

void mvParser::commitDefinitions() {
    for (Definition& d : m_definitions) {
        if (d.name.empty())
            d.script->setDestructor(d.function);
        else
            d.script->setFunction(d.name, d.function);
    }
    m_definitions.clear();
}

void mvParser::dropDefinitions() {
    for (Definition& d : m_definitions)
        delete d.function;
    m_definitions.clear();
}

// "event" object ":" ( NAME | "{" name expression "}" ) [parameters] body
mvBlock* mvParser::parseEvent(mvBlock* parent) {
    mvScript* script = parent->getScript();
    const int32_t line = m_cursor.line;
    mvFunction* handler = place(new mvFunction(script));
    script->adoptHandler(handler);
    mvBlock* object = parseExpression(parent, ":");
    closeConstruct(parent, ':');
    skipBlanks(m_cursor);
    mvBlock* node;
    if (m_cursor.peek() == '{') {
        m_cursor.step();
        mvBlock* name = parseExpression(parent, "}");
        auto* dynamic = new mvBDynEventInit(parent);
        dynamic->setObject(object);
        dynamic->setHandler(handler);
        dynamic->setName(name);
        node = dynamic;
        closeConstruct(parent, '}');
    } else {
        const char c = m_cursor.peek();
        if (m_cursor.atEnd())
            reportLeftOpen(parent, "Event name");
        else if (!isNameStart(c))
            reportError(parent, "Event name expected, but " + foundText(c) + " found");
        auto* fixed = new mvBEventInit(parent);
        fixed->setObject(object);
        fixed->setHandler(handler);
        fixed->setName(readName(m_cursor));
        node = fixed;
    }
    parseFunctionBody(handler);
    node->setLine(line);
    return node;
}

// [ "(" [ "$" NAME { "," "$" NAME } ] ")" ]: a ")" ends the list only right after "(" or a name.
void mvParser::parseParameters(mvFunction* function) {
    skipBlanks(m_cursor);
    if (m_cursor.peek() != '(')
        return;
    m_cursor.step();
    skipBlanks(m_cursor);
    if (m_cursor.peek() == ')') {
        m_cursor.step();
        return;
    }
    while (!m_cursor.atEnd()) {
        skipBlanks(m_cursor);
        const char c = m_cursor.peek();
        if (c == '$') {
            m_cursor.step();
            function->addParamName(readName(m_cursor));
            skipBlanks(m_cursor);
            if (m_cursor.peek() == ',') {
                m_cursor.step();
            } else if (m_cursor.peek() == ')') {
                m_cursor.step();
                return;
            } else {
                reportError(function, ", or ) expected, but " +
                                                foundText(m_cursor.peek()) + " found");
            }
        } else if (c != '\0') {
            reportError(function, "Variable expected, but " + foundText(c) + " found");
            m_cursor.step();
        }
    }
    reportLeftOpen(function, ")");
}
