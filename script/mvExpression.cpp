// Expression reader: operand and operator items, words, calls, member and element accesses,
// literals, the precedence tree and constant folding.
#include "script/mvParser.h"

#include "script/mvBuiltins.h"
#include "script/mvConstants.h"
#include "script/mvLimits.h"
#include "script/mvNodesAssign.h"
#include "script/mvNodesCalls.h"
#include "script/mvNodesValues.h"
#include "script/mvOperators.h"
#include "script/mvScript.h"
#include "script/mvValueFactory.h"

#include <cstring>

namespace {

void addCallArg(mvBlock* call, mvBlock* arg) { static_cast<mvBFuncCall*>(call)->addArg(arg); }
void addKeyArg(mvBlock* key, mvBlock* arg) { static_cast<mvBKey*>(key)->addArg(arg); }
void addCurrentKeyArg(mvBlock* key, mvBlock* arg) {
    static_cast<mvBCurrentKey*>(key)->addArg(arg);
}

} // namespace

mvBlock* foldConstant(mvBlock* node) {
    if (!node->isConstant())
        return node;
    mvVariant* value = node->evaluate();
    makeReadOnly(value);
    auto* constant = new mvBConst(node->getParent(), value);
    constant->setLine(node->getLine());
    delete node;
    return constant;
}

mvBlock* mvParser::makeConstant(mvBlock* parent, mvVariant* value) {
    makeReadOnly(value);
    return place(new mvBConst(parent, value));
}

// Reads operands and operator tokens up to a terminator, then builds the tree by precedence.
mvBlock* mvParser::parseExpression(mvBlock* parent, const char* terminators) {
    if (!enterLevel(parent)) {
        leaveLevel();
        return nullptr;
    }
    std::vector<Item> items;
    bool operandLast = false;
    bool endsStatement = false;
    while (!endsStatement) {
        skipBlanks(m_cursor);
        if (m_cursor.atEnd())
            break;
        const char* itemStart = m_cursor.pos;
        const char c = m_cursor.peek();
        if (isOperatorChar(c)) {
            noteItemStart(itemStart);
            std::string collected;
            const int token = readOperatorToken(m_cursor, collected);
            if (token >= 0) {
                items.push_back({place(createOperator(token, parent)), true});
            } else {
                reportError(parent, "Invalid operator: " + collected);
                items.push_back({nullptr, true});
            }
            operandLast = false;
            continue;
        }
        if (std::strchr(terminators, c))
            break;
        if (operandLast) {
            if (c == '.' || c == '[') {
                mvBlock*& operand = items.back().node;
                operand = c == '.' ? parseMember(parent, operand) : parseElement(parent, operand);
                continue;
            }
            reportError(parent, std::string("Operator or ") + terminators +
                                          " expected but " + foundText(c) + " found");
            delete items.back().node;
            items.pop_back();
            operandLast = false;
        }
        if (mvBlock* operand = parseOperand(parent, endsStatement)) {
            noteItemStart(itemStart);
            items.push_back({operand, false});
            operandLast = true;
        }
    }
    if (endsStatement)
        --m_cursor.pos;
    // Only the step operators stand without a right operand ($i++).
    if (m_cursor.atEnd() && !items.empty() && items.back().isOperator && items.back().node &&
        !dynamic_cast<mvBStepOperator*>(items.back().node))
        reportLeftOpen(parent, "Operand");

    mvBlock* result = nullptr;
    if (items.size() == 1 && items[0].isOperator) {
        if (items[0].node) {
            const int32_t line = items[0].node->getLine();
            delete items[0].node;
            reportErrorAt(parent, line, "Invalid operation");
        }
    } else if (items.size() == 1) {
        result = items[0].node;
    } else if (!items.empty()) {
        result = buildTree(items, 0, items.size() - 1, parent);
    }
    leaveLevel();
    return result;
}

// An operand at the cursor, by its first character; null when it gives none.
mvBlock* mvParser::parseOperand(mvBlock* parent, bool& endsStatement) {
    const char c = m_cursor.peek();
    if (c == '(') {
        m_cursor.step();
        mvBlock* inner = parseExpression(parent, ")");
        closeConstruct(parent, ')');
        return inner;
    }
    if (c == '$')
        return parseVariable(parent, std::string());
    if (isNameStart(c)) {
        WordResult word = parseWord(parent);
        endsStatement = word.endsStatement;
        return word.node;
    }
    if (isQuoteChar(c))
        return parseString(parent);
    if (c >= '0' && c <= '9')
        return parseNumber(parent);
    if (c == '[')
        return parseArrayLiteral(parent);
    if (c == '.')
        return parseMember(parent, nullptr);
    reportError(parent, "Illegal character: " + foundText(c));
    m_cursor.step();
    return nullptr;
}

// "$" NAME, also after the keywords global and local (keyword empty for a plain variable).
mvBlock* mvParser::parseVariable(mvBlock* parent, const std::string& keyword) {
    expectChar(parent, '$');
    const std::string name = readNameAfterSigil(parent);
    if (name == "_")
        return place(new mvBCurrent(parent));
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
        const size_t index = static_cast<size_t>(name[0] - '0');
        const mvArgList& args = macroArgs();
        if (index < args.size())
            return place(new mvBConst(parent, args[index]->addRef()));
        reportError(parent, "Undefined macro argument: $" + name);
        return place(new mvBConst(parent, nullptr));
    }
    if (keyword == "global")
        return place(new mvBVarGlobal(parent, name));
    if (keyword == "local")
        return place(new mvBVarLocal(parent, name));
    return place(new mvBVar(parent, name));
}

// A keyword form, a constant, a builtin call or a script function call.
mvParser::WordResult mvParser::parseWord(mvBlock* parent) {
    const std::string name = readName(m_cursor);
    skipBlanks(m_cursor);
    bool isKeyword = false;
    WordResult result = parseKeyword(name, parent, isKeyword);
    if (isKeyword)
        return result;
    const mvScript* script = parent ? parent->getScript() : nullptr;
    if (mvVariant* constant = findConstant(name, script ? script->gameSpace() : nullptr)) {
        result.node = place(new mvBConst(parent, constant->addRef()));
        return result;
    }
    result.node = parseCall(parent, name);
    return result;
}

// name "(" args ")" | name expression: a call without parentheses takes the rest of the
// expression as its one argument.
mvBlock* mvParser::parseCall(mvBlock* parent, const std::string& name) {
    mvBFuncCall* call;
    const mvBuiltinEntry* builtin = findBuiltinEntry(name);
    if (!builtin)
        call = new mvBFuncCallStr(parent, name);
    else if (builtin->flags & BUILTIN_EXTERNAL)
        call = new mvBFuncCallExternal(parent, *builtin);
    else
        call = new mvBFuncCallPtr(parent, *builtin);
    place(call);
    if (m_cursor.peek() == '(') {
        parseArguments(call, addCallArg);
    } else if (mvBlock* arg = parseExpression(call, ";,)}]")) {
        call->addArg(arg);
    }
    return foldConstant(call);
}

// "(" [ arg { "," arg } ] ")"; an empty argument ends the list with the cursor on it.
void mvParser::parseArguments(mvBlock* call, void (*add)(mvBlock*, mvBlock*)) {
    m_cursor.step();
    skipBlanks(m_cursor);
    if (m_cursor.peek() == ')') {
        m_cursor.step();
        return;
    }
    for (;;) {
        mvBlock* arg = parseExpression(call, ",)");
        if (!arg) {
            if (m_cursor.atEnd())
                reportLeftOpen(call, ")");
            return;
        }
        add(call, arg);
        if (m_cursor.peek() == ')' || m_cursor.atEnd()) {
            closeConstruct(call, ')');
            return;
        }
        m_cursor.step();
    }
}

// "." NAME [ "(" args ")" ]: on object, or on $_ when object is null.
mvBlock* mvParser::parseMember(mvBlock* parent, mvBlock* object) {
    expectChar(parent, '.');
    skipBlanks(m_cursor);
    const std::string name = readNameAfterSigil(parent);
    skipBlanks(m_cursor);
    mvBlock* node;
    if (object) {
        auto* key = place(new mvBKey(parent, name));
        key->setObject(object);
        node = key;
    } else {
        node = place(new mvBCurrentKey(parent, name));
    }
    if (m_cursor.peek() == '(')
        parseArguments(node, object ? addKeyArg : addCurrentKeyArg);
    return foldConstant(node);
}

// array "[" [key] "]"
mvBlock* mvParser::parseElement(mvBlock* parent, mvBlock* array) {
    expectChar(parent, '[');
    auto* index = place(new mvBIndex(parent));
    index->setKey(parseExpression(index, "]"));
    index->setArray(array);
    expectChar(parent, ']');
    return foldConstant(index);
}

// "[" [ element { "," element } [","] ] "]"
mvBlock* mvParser::parseArrayLiteral(mvBlock* parent) {
    auto* array = place(new mvBConstArray(parent));
    expectChar(array, '[');
    for (;;) {
        mvBlock* element = parseExpression(array, ",]");
        if (!element)
            break;
        array->addElement(element);
        if (m_cursor.peek() == ']')
            break;
        m_cursor.step();
    }
    expectChar(array, ']');
    return foldConstant(array);
}

mvBlock* mvParser::parseNumber(mvBlock* parent) {
    int32_t intValue = 0;
    float floatValue = 0.0f;
    switch (readNumber(m_cursor, intValue, floatValue)) {
    case mvNumberKind::Invalid:
        reportError(parent, "Invalid number");
        return nullptr;
    case mvNumberKind::Float:
        if (floatValue == 0.0f)
            return makeConstant(parent, sharedValue(mvSharedValue::FloatZero)->addRef());
        if (floatValue == 1.0f)
            return makeConstant(parent, sharedValue(mvSharedValue::FloatOne)->addRef());
        return makeConstant(parent, makeVFloat(floatValue));
    case mvNumberKind::Int:
        break;
    }
    if (intValue == 0 || intValue == 1) {
        const auto which = intValue == 0 ? mvSharedValue::IntZero : mvSharedValue::IntOne;
        return makeConstant(parent, sharedValue(which)->addRef());
    }
    return makeConstant(parent, makeVInt(intValue));
}

mvBlock* mvParser::parseString(mvBlock* parent) {
    std::string text;
    // The text ending inside the literal leaves its statement open (the cursor says so).
    if (!readString(m_cursor, text))
        reportError(parent, "Unterminated string");
    if (text.empty())
        return makeConstant(parent, sharedValue(mvSharedValue::EmptyText)->addRef());
    return makeConstant(parent, makeVString(text));
}

// The loosest operator of the range is the root; of equal precedence the rightmost, or the
// leftmost for the right-associative assignments. An operator first in its range has no left
// operand (prefix), one last in its range no right operand (postfix). Operands that cannot be
// attached are deleted.
//
// One pass finds the loosest operators of the range. When they group from the left they form
// the left spine of the tree ((a + b) - c) + d, which is assembled in a loop, so a long chain
// needs neither parser stack nor repeated scans.
mvBlock* mvParser::buildTree(std::vector<Item>& items, size_t first, size_t last,
                             mvBlock* parent) {
    auto discard = [&items](size_t from, size_t to) {
        for (size_t i = from; i <= to; ++i)
            delete std::exchange(items[i].node, nullptr);
    };
    auto opAt = [&items](size_t i) {
        return items[i].isOperator ? static_cast<mvBOperator*>(items[i].node) : nullptr;
    };
    if (!enterLevel(parent)) {
        leaveLevel();
        discard(first, last);
        return nullptr;
    }
    mvBlock* result = nullptr;
    std::vector<size_t> loosest;
    int precedence = 0;
    for (size_t i = first; i <= last; ++i) {
        if (mvBOperator* op = opAt(i)) {
            if (op->precedence() > precedence)
                loosest.clear();
            if (op->precedence() >= precedence) {
                precedence = op->precedence();
                loosest.push_back(i);
            }
        }
    }
    if (first == last && opAt(first)) {
        const int32_t line = items[first].node->getLine();
        discard(first, last);
        reportErrorAt(parent, line, "Invalid operation");
    } else if (loosest.empty()) {
        if (!items[first].isOperator)
            result = std::exchange(items[first].node, nullptr);
        discard(first, last);
    } else if (opAt(loosest.front())->isRightAssociative()) {
        const size_t split = loosest.front();
        auto* op = static_cast<mvBOperator*>(std::exchange(items[split].node, nullptr));
        if (split > first)
            op->setLeft(buildTree(items, first, split - 1, parent));
        if (split < last)
            op->setRight(buildTree(items, split + 1, last, parent));
        result = foldConstant(op);
    } else {
        result = buildLeftSpine(items, first, last, loosest, parent);
    }
    leaveLevel();
    return result;
}

// Operators at `splits` (ascending, all of the loosest left-grouping precedence) each take the
// items up to the next split as right operand and everything before them as left operand.
mvBlock* mvParser::buildLeftSpine(std::vector<Item>& items, size_t first, size_t last,
                                  const std::vector<size_t>& splits, mvBlock* parent) {
    std::vector<mvBOperator*> spine; // outermost first
    mvBlock* leftmost = nullptr;
    for (size_t k = splits.size(); k-- > 0;) {
        const size_t split = splits[k];
        const size_t end = k + 1 < splits.size() ? splits[k + 1] - 1 : last;
        auto* op = static_cast<mvBOperator*>(std::exchange(items[split].node, nullptr));
        if (split == first && end == first) {
            // The left part of the operator before is this operator alone.
            const int32_t line = op->getLine();
            delete op;
            reportErrorAt(parent, line, "Invalid operation");
            break;
        }
        if (split < end)
            op->setRight(buildTree(items, split + 1, end, parent));
        spine.push_back(op);
        if (split == first)
            break;
        if (k == 0)
            leftmost = buildTree(items, first, split - 1, parent);
    }
    mvBlock* result = leftmost;
    for (size_t i = spine.size(); i-- > 0;) {
        if (result)
            spine[i]->setLeft(result);
        result = foldConstant(spine[i]);
    }
    return result;
}
