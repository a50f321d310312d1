// The MVSCRIPT parser: statements (mvParser.cpp) and expressions with precedence and constant
// folding (mvExpression.cpp). It reads characters directly; every node it makes takes the line
// counter's value. Errors are reported through reportScriptError and parsing goes on.
//
// Grammar, in short (EXPRESSION: an expression; NAME: a name; [] optional, {} repeated):
//   text:  statements, each ended by ";" unless it ends with a body; an empty statement ends it
//          (text after it that is more than blanks, comments and ";" is reported, not run).
//          Only the text's last statement may lack its ";"; a statement or definition the
//          text ends inside (a string, a comment, a construct, a body) is reported, not kept.
//   body:  "{" statements "}" | one statement ended by ";"
//   "if" "(" EXPRESSION ")" body [ "else" ( "if" ... | body ) ]
//   "with" | "while" | "foreach" "(" EXPRESSION ")" body
//   "for" "(" [EXPRESSION] ";" [EXPRESSION] ";" [EXPRESSION] ")" body
//   "return" [EXPRESSION] | "exit" [EXPRESSION] | "continue" ";" | "break" ";"
//   "function" NAME [ "(" [ "$" NAME { "," "$" NAME } ] ")" ] body
//   "destructor" body
//   "event" EXPRESSION ":" ( NAME | "{" EXPRESSION "}" ) [ parameter list ] body
#pragma once

#include "script/mvLexer.h"

#include <cstdint>
#include <string>
#include <vector>

class mvBlock;
class mvBIf;
class mvFunction;
class mvMultiBlock;
class mvScript;
class mvVariant;

// Parses a whole text into container's statement list, starting at firstLine. Always true.
bool parseStatements(mvMultiBlock* container, const char* text, int32_t firstLine);
// One expression ended by ";" (a macro's text); null when the text gives none.
mvBlock* parseSingleStatement(mvBlock* parent, const char* text, int32_t firstLine);
// Replaces a constant node by an mvBConst holding its value (evaluated now); else gives node.
mvBlock* foldConstant(mvBlock* node);

class mvParser {
public:
    mvParser(const char* text, int32_t firstLine);
    // Definitions read inside a statement that was not completed are dropped with it.
    ~mvParser();
    mvParser(const mvParser&) = delete;
    mvParser& operator=(const mvParser&) = delete;

    // Fills container's statement list; statementEnds, when given, receives the text position
    // after each statement's terminator, one per statement added, and statementStarts the
    // position of its first operand or operator (after the function and destructor definitions
    // that may open it).
    void parseStatementList(mvMultiBlock* container,
                            std::vector<const char*>* statementEnds = nullptr,
                            std::vector<const char*>* statementStarts = nullptr);
    // One expression up to one of the terminator characters, or null. After a keyword form that
    // ends the statement, the cursor is one character before the text that follows.
    mvBlock* parseExpression(mvBlock* parent, const char* terminators);
    // Reports a "/*" comment the text ended inside.
    void reportOpenComment(const mvBlock* node);
    // True once the text has ended inside a token or before a construct was complete: every
    // statement and definition being read then is left open and is not kept.
    bool leftOpen() const { return m_leftOpen || m_cursor.endedInToken; }
    // Stores the definitions read inside the statement just completed.
    void commitDefinitions();

private:
    struct Item {
        mvBlock* node;   // null for an operator text that formed no token
        bool isOperator;
    };
    // A word's outcome: its node (may be null) and whether it ended the statement.
    struct WordResult {
        mvBlock* node = nullptr;
        bool endsStatement = false;
    };

    // Statements (mvParser.cpp).
    void reportUnreadText(const mvBlock* container);
    void parseBody(mvMultiBlock* container);
    WordResult parseKeyword(const std::string& word, mvBlock* parent, bool& isKeyword);
    mvBIf* parseIf(mvBlock* parent);
    template <typename Node> mvBlock* parseParenthesised(mvBlock* parent);
    mvBlock* parseFor(mvBlock* parent);
    template <typename Node> mvBlock* parseJumpWithValue(mvBlock* parent);
    template <typename Node> mvBlock* parseJump(mvBlock* parent);
    void parseFunction(mvBlock* parent);
    void parseDestructor(mvBlock* parent);
    mvBlock* parseEvent(mvBlock* parent);
    void parseParameters(mvFunction* function);
    // Fills a function's body; the function cannot be freed while it is being filled.
    void parseFunctionBody(mvFunction* function);
    // A definition read whole: stored at once when it stands at the top of its statement, else
    // kept until the statement around it is complete (commitDefinitions) or dropped with it
    // (dropDefinitions). An empty name stands for the destructor.
    void define(mvScript* script, const std::string& name, mvFunction* function);
    void dropDefinitions();

    // Expressions (mvExpression.cpp).
    mvBlock* parseOperand(mvBlock* parent, bool& endsStatement);
    mvBlock* parseVariable(mvBlock* parent, const std::string& keyword);
    WordResult parseWord(mvBlock* parent);
    mvBlock* parseCall(mvBlock* parent, const std::string& name);
    void parseArguments(mvBlock* call, void (*add)(mvBlock*, mvBlock*));
    mvBlock* parseMember(mvBlock* parent, mvBlock* object);
    mvBlock* parseElement(mvBlock* parent, mvBlock* array);
    mvBlock* parseArrayLiteral(mvBlock* parent);
    mvBlock* parseNumber(mvBlock* parent);
    mvBlock* parseString(mvBlock* parent);
    mvBlock* buildTree(std::vector<Item>& items, size_t first, size_t last, mvBlock* parent);
    mvBlock* buildLeftSpine(std::vector<Item>& items, size_t first, size_t last,
                            const std::vector<size_t>& splits, mvBlock* parent);
    mvBlock* makeConstant(mvBlock* parent, mvVariant* value);

    // Shared helpers (mvParser.cpp).
    // Steps over expected; else reports what was found instead (the end of the text leaves the
    // construct open).
    bool expectChar(const mvBlock* node, char expected);
    // Steps over the character that closes a construct its expression stopped at; at the end
    // of the text the construct is left open, which is reported.
    void closeConstruct(const mvBlock* node, char closing);
    // Reports that the text ended where `expected` had to come: the statement is left open.
    void reportLeftOpen(const mvBlock* node, const std::string& expected);
    // A name after "$" or "." (possibly empty); the text ending right there leaves it open.
    std::string readNameAfterSigil(const mvBlock* node);

    // Enters one nesting level; false (after one report) when the nesting limit or the stack
    // is exhausted: the parse is then abandoned and the cursor moved to the end of the text.
    bool enterLevel(const mvBlock* node);
    void leaveLevel() { --m_depth; }
    // Reports the nesting limit and abandons the parse: the cursor goes to the end of the text.
    void reportTooDeep(const mvBlock* node);
    // Reports a parse error on node, naming the line the parse has reached (the line of the
    // error, not the first line of its body or of the script). Only the first error of a
    // statement is reported.
    void reportError(const mvBlock* node, const std::string& message);
    void reportErrorAt(const mvBlock* node, int32_t line, const std::string& message);
    // Notes at as the statement's start when it is the first item of the expression whose
    // start parseStatementList asked for.
    void noteItemStart(const char* at) {
        if (m_depth == m_startDepth && !m_statementStart)
            m_statementStart = at;
    }
    // Gives a new node the line counter's value.
    template <typename T> T* place(T* node) {
        node->setLine(m_cursor.line);
        return node;
    }

    mvCursor m_cursor;
    const char* m_end;
    int32_t m_depth = 0;
    bool m_abandoned = false;
    bool m_leftOpen = false;           // the text ended inside an open construct
    bool m_statementReported = false;  // the statement being read has had its error
    int32_t m_startDepth = -1;         // the depth whose first item starts the statement
    const char* m_statementStart = nullptr;
    struct Definition {
        mvScript* script;
        std::string name;  // empty: the destructor
        mvFunction* function;
    };
    std::vector<Definition> m_definitions;  // read inside the statement being read
};
