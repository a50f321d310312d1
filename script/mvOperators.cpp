// Operator base and the operator table.
#include "script/mvOperators.h"

#include "script/mvLimits.h"
#include "script/mvNodesAssign.h"
#include "script/mvNodesOperators.h"

namespace {

// An entry's position in the table is the index that findOperatorToken hands out and
// createOperator takes back.
struct OperatorEntry {
    std::string_view token;
    mvBOperator* (*create)(mvBlock* parent);
};

// Each instantiation is a plain function, so its address can stand in the constexpr table as the
// factory for one node class.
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
    // The leaf kind must change together with the operand: peekLeaf casts the node by this kind
    // without checking it.
    m_leftLeaf = leafKindOf(left);
    if (left) {
        left->setParent(this);
        // The operand is asked once, here, so operands it gains later do not reach this flag. Once
        // false, the flag stays false.
        m_constantOperands = m_constantOperands && left->isConstant();
    }
}

void mvBOperator::setRight(mvBlock* right) {
    m_right = right;
    m_rightLeaf = leafKindOf(right);
    if (right) {
        right->setParent(this);
        m_constantOperands = m_constantOperands && right->isConstant();
    }
}

mvOperands mvBOperator::evaluateOperands(bool rightFirst) {
    // Kept lean: evaluation recurses through here, once for each level of an operator chain.
    mvOperands operands;
    // With one operand missing, the other is not evaluated either and both sides come back empty.
    if (!m_left || !m_right ||
        (m_leftLeaf != mvLeafKind::NONE && m_rightLeaf != mvLeafKind::NONE && peekOperands(operands)))
        return operands;
    // The references separate evaluation order from position: with rightFirst the first result
    // still lands in operands.right.
    mvFastValue& firstValue = rightFirst ? operands.right : operands.left;
    mvFastValue& secondValue = rightFirst ? operands.left : operands.right;
    firstValue = evaluateChildFast(rightFirst ? m_right : m_left);
    // The second operand is read only after the first has run, since the first may assign the
    // variable it names. An undefined variable makes peekSecond fail, so the normal evaluation
    // reports it.
    if (!peekSecond(firstValue, rightFirst, secondValue))
        secondValue = evaluateChildFast(rightFirst ? m_left : m_right);
    return operands;
}

// On false, operands is left untouched, so evaluateOperands can go on filling the same object.
bool mvBOperator::peekOperands(mvOperands& operands) const {
    mvVariant* left = peekLeaf(m_left, m_leftLeaf);
    mvVariant* right = peekLeaf(m_right, m_rightLeaf);
    // A leaf that reports (an undefined variable) is evaluated in order; the reads did nothing.
    if (!left || !right)
        return false;
    // Copies are exact only when no conversion runs code that could change the other value.
    if (left->plainKind() != VT_NONE && right->plainKind() != VT_NONE) {
        operands.left = mvFastValue::ofContent(left);
        operands.right = mvFastValue::ofContent(right);
    } else {
        // One operand that is not plain puts both sides here: converting it may change the other
        // variable, and a reference shows that change where a copy would keep the old content.
        operands.left = mvFastValue(left->addRef());
        operands.right = mvFastValue(right->addRef());
    }
    return true;
}

int findOperatorToken(std::string_view text) {
    // Only a whole token matches, so table order does not affect the result: "&&" passes over
    // "&&=" and stops at its own entry.
    for (size_t i = 0; i < std::size(operatorTable); ++i)
        if (operatorTable[i].token == text)
            return static_cast<int>(i);
    return -1;
}

// The index must come from a successful findOperatorToken; -1 has no entry.
mvBOperator* createOperator(int index, mvBlock* parent) {
    return operatorTable[index].create(parent);
}
