#pragma once

class BusinessAccessService;
class LogicService;
class OrderMoveHold;
class UserAccessService;

// The services handed to every application action; the core owns them and
// outlives every action.
struct PageServices
{
    UserAccessService *userAccessService = nullptr;
    BusinessAccessService *businessAccessService = nullptr;
    LogicService *logicService = nullptr;
    // Where every move of an order starts: one press, one move.
    OrderMoveHold *orderMoveHold = nullptr;
};
