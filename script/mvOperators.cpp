// Operator base and the operator table.
#include "script/mvOperators.h"

#include "script/mvNodesAssign.h"
#include "script/mvNodesOperators.h"

namespace {

struct OperatorEntry {
    std::string_view token;
    mvBOperator* (*create)(mvBlock* parent);
};

template <typename T> mvBOperator* make(mvBlock* parent) { return new T(parent); }

// Every operator token and its node class; precedence and grouping belong to the classes.
constexpr OperatorEntry operatorTable[] = {
    {"&&=", make<mvBAssignAnd>},
    {"||=", make<mvBAssignOr>},
    {"^^=", make<mvBAssignXor>},
    {"<<=", make<mvBAssignShiftLeft>},
    {">>=", make<mvBAssignShiftRight>},
    {"&&", make<mvBAnd>},
    {"||", make<mvBOr>},
    {"^^", make<mvBXor>},
    {"==", make<mvBEqual>},
    {"!=", make<mvBNotEqual>},
    {"<=", make<mvBLowerEqual>},
    {">=", make<mvBGreaterEqual>},
    {"++", make<mvBIncrease>},
    {"--", make<mvBDecrease>},
    {"<<", make<mvBShiftLeft>},
    {">>", make<mvBShiftRight>},
    {"+=", make<mvBAssignAdd>},
    {"-=", make<mvBAssignSubtract>},
    {"*=", make<mvBAssignMultiply>},
    {"/=", make<mvBAssignDivide>},
    {"%=", make<mvBAssignRemainder>},
    {"!!", make<mvBAssignNot>},
    {"~~", make<mvBAssignBinNot>},
    {"&=", make<mvBAssignBinAnd>},
    {"|=", make<mvBAssignBinOr>},
    {"^=", make<mvBAssignBinXor>},
    {"?=", make<mvBAssignDefaultValue>},
    {"+", make<mvBAdd>},
    {"-", make<mvBSubtract>},
    {"*", make<mvBMultiply>},
    {"/", make<mvBDivide>},
    {"%", make<mvBRemainder>},
    {"!", make<mvBNot>},
    {"~", make<mvBBinNot>},
    {"&", make<mvBBinAnd>},
    {"|", make<mvBBinOr>},
    {"^", make<mvBBinXor>},
    {"=", make<mvBAssign>},
    {"<", make<mvBLower>},
    {">", make<mvBGreater>},
    {"?", make<mvBDefaultValue>},
};

} // namespace

mvBOperator::~mvBOperator() {
    deleteNode(m_left);
    deleteNode(m_right);
}

bool mvBOperator::isConstant() const { return m_constantOperands; }

void mvBOperator::setLeft(mvBlock* left) {
    m_left = left;
    if (left) {
        left->setParent(this);
        m_constantOperands = m_constantOperands && left->isConstant();
    }
}

void mvBOperator::setRight(mvBlock* right) {
    m_right = right;
    if (right) {
        right->setParent(this);
        m_constantOperands = m_constantOperands && right->isConstant();
    }
}

int findOperatorToken(std::string_view text) {
    for (size_t i = 0; i < std::size(operatorTable); ++i)
        if (operatorTable[i].token == text)
            return static_cast<int>(i);
    return -1;
}

mvBOperator* createOperator(int index, mvBlock* parent) {
    return operatorTable[index].create(parent);
}
