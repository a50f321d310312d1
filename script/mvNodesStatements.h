// Statement nodes: if/else, the loops, with, the jumps and event registration. Loops consume
// CS_CONTINUE and CS_BREAK; return and exit travel on to the function call or the script run.
#pragma once

#include "script/mvBlock.h"

#include <string>

class mvFunction;

// if (condition) then-statements [else else-node]; a missing or null condition counts as true.
class mvBIf final : public mvMultiBlock {
public:
    using mvMultiBlock::mvMultiBlock;
    ~mvBIf() override;
    mvVariant* evaluate() override;
    mvFastValue evaluateFast() override;
    void setCondition(mvBlock* condition) { m_condition = condition; }
    // An mvMultiBlock for else, an mvBIf for else if.
    void setElse(mvBlock* elseNode) { m_else = elseNode; }

private:
    mvBlock* m_condition = nullptr;
    mvBlock* m_else = nullptr;
};

class mvBWhile final : public mvMultiBlock {
public:
    using mvMultiBlock::mvMultiBlock;
    ~mvBWhile() override;
    mvVariant* evaluate() override;
    mvFastValue evaluateFast() override;
    void setCondition(mvBlock* condition) { m_condition = condition; }

private:
    mvBlock* m_condition = nullptr;
};

// Runs only when all three parts are present.
class mvBFor final : public mvMultiBlock {
public:
    using mvMultiBlock::mvMultiBlock;
    ~mvBFor() override;
    mvVariant* evaluate() override;
    mvFastValue evaluateFast() override;
    void setParts(mvBlock* init, mvBlock* condition, mvBlock* step);

private:
    mvBlock* m_init = nullptr;
    mvBlock* m_condition = nullptr;
    mvBlock* m_step = nullptr;
};

// Visits the collection's elements in key order with $_ standing for each (not a copy).
class mvBForeach final : public mvMultiBlock {
public:
    using mvMultiBlock::mvMultiBlock;
    ~mvBForeach() override;
    mvVariant* evaluate() override;
    void setCollection(mvBlock* collection) { m_collection = collection; }

private:
    mvBlock* m_collection = nullptr;
};

// Runs the statements with the object's value as $_.
class mvBWith final : public mvMultiBlock {
public:
    using mvMultiBlock::mvMultiBlock;
    ~mvBWith() override;
    mvVariant* evaluate() override;
    mvFastValue evaluateFast() override;
    void setObject(mvBlock* object) { m_object = object; }

private:
    mvBlock* m_object = nullptr;
};

// return [value] and exit [value]: the value, then CS_RETURN or CS_EXIT.
class mvBReturn : public mvBlock {
public:
    explicit mvBReturn(mvBlock* parent) : mvBReturn(parent, CS_RETURN) {}
    ~mvBReturn() override;
    mvVariant* evaluate() override;
    mvFastValue evaluateFast() override;
    void setValue(mvBlock* value) { m_value = value; }

protected:
    mvBReturn(mvBlock* parent, mvControlState state) : mvBlock(parent), m_state(state) {}

private:
    mvBlock* m_value = nullptr;
    mvControlState m_state;
};

class mvBExit final : public mvBReturn {
public:
    explicit mvBExit(mvBlock* parent) : mvBReturn(parent, CS_EXIT) {}
};

class mvBContinue final : public mvBlock {
public:
    using mvBlock::mvBlock;
    mvVariant* evaluate() override;
};

class mvBBreak final : public mvBlock {
public:
    using mvBlock::mvBlock;
    mvVariant* evaluate() override;
};

// event object : name (params) body: registers the handler each time it runs. The handler
// belongs to the script.
class mvBEventInit final : public mvBlock {
public:
    using mvBlock::mvBlock;
    ~mvBEventInit() override;
    mvVariant* evaluate() override;
    void setName(const std::string& name) { m_name = name; }
    void setObject(mvBlock* object) { m_object = object; }
    void setHandler(mvFunction* handler) { m_handler = handler; }

private:
    std::string m_name;
    mvFunction* m_handler = nullptr;
    mvBlock* m_object = nullptr;
};

// event object : {name expression} (params) body: the name is computed each time.
class mvBDynEventInit final : public mvBlock {
public:
    using mvBlock::mvBlock;
    ~mvBDynEventInit() override;
    mvVariant* evaluate() override;
    void setName(mvBlock* name) { m_name = name; }
    void setObject(mvBlock* object) { m_object = object; }
    void setHandler(mvFunction* handler) { m_handler = handler; }

private:
    mvBlock* m_name = nullptr;
    mvFunction* m_handler = nullptr;
    mvBlock* m_object = nullptr;
};
