/*
 * Keeps the registry of event procedures in three static stores that are filled together: an
 * append-only array of rows in registration order, a hash table from name hash to the procedure
 * pointer held as an integer, and a second table that marks the screens' procedures with the value
 * 1. createTable must run before registerFunction, because only createTable initializes the two
 * tables. terminate frees all three stores. Each registration and each termination bumps the
 * version counter, which tells callers that any lookups they cached are stale. The parameter
 * getters read a typed value from a call record after asserting its index and type.
 */
#include "Corvane/UI/ClUIEventSystemFunctions.h"

#include "Corvane/System/KvDebug.h"

ClVarArray<UIEventFunctionEntry, gc_iMAX_EVENT_PROCEDURES> ClUIEventSystemFunctions::mp_entries;
ClDynamicHashTable ClUIEventSystemFunctions::mp_table;
ClDynamicHashTable ClUIEventSystemFunctions::mp_screenTable;
u32 ClUIEventSystemFunctions::mp_uiVersion = 1;

void ClUIEventSystemFunctions::createTable() {
  mp_table.initialize(gc_iMAX_EVENT_PROCEDURES);
  mp_screenTable.initialize(gc_iMAX_EVENT_PROCEDURES);
}

u32 ClUIEventSystemFunctions::addEntry(u32 uiNameHash, WidgetEventProcedure pfnFunction) {
  return mp_entries.append({uiNameHash, pfnFunction});
}

void ClUIEventSystemFunctions::registerFunction(u32 uiNameHash, WidgetEventProcedure pfnFunction,
                                                E_PROCEDURE_KIND eKind) {
  WidgetEventProcedure callback = pfnFunction;
  KV_ASSERT(callback);
  KV_ASSERT_MSG(mp_entries.getSize() < static_cast<u32>(gc_iMAX_EVENT_PROCEDURES),
                "ClUIEventSystemFunctions::registerFunction() -> more than 1024 procedures registered!");
  // find answers 0 for an absent key, so a zero here means the hash is still free; the same
  // convention makes findFunction answer null for a name that was never registered.
  KV_ASSERT_MSG(mp_table.find(uiNameHash) == 0, "Dynamic Hash Table COLLISION/DUPLICATE KEY!");
  addEntry(uiNameHash, callback);
  // The pointer is stored as its integer value. The assertion above keeps that value nonzero, so
  // it cannot be mistaken for find's "absent" 0.
  mp_table.insert(uiNameHash, reinterpret_cast<uintptr_t>(callback));
  if (eKind == E_PROCEDURE_SCREEN) {
    // Only the fact that the value is nonzero matters, because isScreenProcedure compares find's
    // answer with 0.
    mp_screenTable.insert(uiNameHash, 1);
  }
  ++mp_uiVersion;
}

void ClUIEventSystemFunctions::terminate() {
  mp_table.terminate();
  mp_screenTable.terminate();
  mp_entries.terminate();
  ++mp_uiVersion;
}

namespace {

const WidgetEventProcedureCallData* param(const WidgetEventProcedureCall* pData, i32 iIndex, E_ESCP_TYPE eType) {
  KV_ASSERT(pData);
  KV_ASSERT(iIndex >= 0 && iIndex < pData->mp_iNumberWidgetEventProcedureCallDatas);
  const WidgetEventProcedureCallData* pParam = pData->mp_ppWidgetEventProcedureCallDatas[iIndex];
  switch (eType) {
    case E_ESCP_TYPE_INT:
      KV_ASSERT(pParam->mp_eType == E_ESCP_TYPE_INT);
      break;
    case E_ESCP_TYPE_FLOAT:
      KV_ASSERT(pParam->mp_eType == E_ESCP_TYPE_FLOAT);
      break;
    case E_ESCP_TYPE_STRING:
      KV_ASSERT(pParam->mp_eType == E_ESCP_TYPE_STRING);
      break;
    // Any type other than INT, FLOAT or STRING is checked as an ID.
    default:
      KV_ASSERT(pParam->mp_eType == E_ESCP_TYPE_ID);
      break;
  }
  return pParam;
}

}  // namespace

i32 getParamInt(const WidgetEventProcedureCall* pData, i32 iIndex) {
  return param(pData, iIndex, E_ESCP_TYPE_INT)->mp_iValue;
}

f32 getParamFloat(const WidgetEventProcedureCall* pData, i32 iIndex) {
  return param(pData, iIndex, E_ESCP_TYPE_FLOAT)->mp_fValue;
}

u32 getParamID(const WidgetEventProcedureCall* pData, i32 iIndex) {
  return param(pData, iIndex, E_ESCP_TYPE_ID)->mp_uiID;
}

const char* getParamString(const WidgetEventProcedureCall* pData) {
  KV_ASSERT(pData);
  KV_ASSERT(pData->mp_iNumberWidgetEventProcedureCallDatas >= 1);
  return param(pData, 0, E_ESCP_TYPE_STRING)->mp_acString;
}
