// A widget that its own event destroys (a row of a list built from clones whose procedure builds the list again, as
// the stage select's stars are): the rest of that event's procedures and the walk that was running on the widget read
// no freed memory, and the widget is gone once the event is over. Run under AddressSanitizer, a read of the freed
// widget is a failure of its own.
#include <functional>
#include <string>
#include <vector>

#include "Tests/Corvane/UI/UIPadInput.h"
#include "Tests/Corvane/UI/UITestSupport.h"

namespace {

// Destroys the rows of "List", the caller's among them.
void destroyListRows(ClWidget*, WidgetEventProcedureCall*) { ClUI::getWidget("List")->destroyChildren(); }
// Keeps a switched child's way in running, so that the switcher's tick follows it, and ends it.
void keepWayInRunning(ClWidget* pThis, WidgetEventProcedureCall*) { pThis->mp_bTransitionDone = 0; }
void endWayIn(ClWidget* pThis, WidgetEventProcedureCall*) { pThis->mp_bTransitionDone = 1; }

class WidgetDestroyedInItsEvent : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    registerProcedures();
    m_pads.start();
  }
  void TearDown() override {
    m_pads.stop();
    UITest::TearDown();
  }
  static void registerProcedures() {
    ClUIEventSystemFunctions::registerFunction(H("destroyListRows"), &destroyListRows);
    ClUIEventSystemFunctions::registerFunction(H("keepWayInRunning"), &keepWayInRunning);
    ClUIEventSystemFunctions::registerFunction(H("endWayIn"), &endWayIn);
  }

  CUIPadInput m_pads;
};

// The row "Row" (cloned into "List") has a drawn child "Part" and a switched child "Face" that is on its way in. The
// row's event destroys the list's rows and records after it (record0), or a child's tick destroys them before the
// row's own tick records; the row records its destruction (record2). Nothing records on a destroyed widget, the row
// is destroyed once and is gone afterwards.
TEST_F(WidgetDestroyedInItsEvent, NothingRunsOnTheWidgetAfterItsEventDestroyedIt) {
  const std::string destroyThenRecord =
      R"({"event": {"calls": [{"call": "destroyListRows"}, {"call": "record0"}]}})";
  const std::string record = R"({"event": {"calls": [{"call": "record0"}]}})";
  const std::string destroy = R"({"event": {"calls": [{"call": "destroyListRows"}]}})";
  const struct {
    const char* pName;
    std::string row;   // the row's events, besides its "onDestroy"
    std::string part;  // the drawn child's
    std::string face;  // the switched child's, besides its way in
    std::function<void(CUIPadInput&, ClWidget* pRow)> raise;
  } aCases[] = {
      {"its click", R"("onClick": )" + destroyThenRecord, "", "",
       [](CUIPadInput& pads, ClWidget* pRow) {
         ClUI::setFocus(pRow, gc_uiANY_PAD);
         pads.frame({{gc_iUI_ACTION_ACCEPT, 1.0f}});
       }},
      {"its tick", R"("onTick": )" + destroyThenRecord, "", "", [](CUIPadInput& pads, ClWidget*) { pads.frame(); }},
      {"its deferred event", R"("onLater": )" + destroyThenRecord, "", "",
       [](CUIPadInput& pads, ClWidget* pRow) {
         ClUI::addDeferredEvent(pRow, gc_uiCLOCK_SYSTEM, H("onLater"), 0.0f);
         pads.frame();
       }},
      // The row's own tick walks its children before its event: it must not go on in a freed row.
      {"its drawn child's tick", R"("onTick": )" + record, R"("onTick": )" + destroy, "",
       [](CUIPadInput& pads, ClWidget*) { pads.frame(); }},
      // Its way in ends in that tick: the row would bring it in.
      {"its switched child's tick", R"("onTick": )" + record, "",
       R"(, "onTick": {"event": {"calls": [{"call": "endWayIn"}, {"call": "destroyListRows"}]}})",
       [](CUIPadInput& pads, ClWidget*) { pads.frame(); }},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pName);
    m_pads.release();
    ClUI::terminate();
    ClUI::initialise();
    registerProcedures();
    // "Shelf" keeps the row out of the frame: a switched child never brought in is not ticked.
    ASSERT_TRUE(load("A", R"({"root": {"name": "Screen", "children": [{"name": "List"}, {"name": "Shelf",
        "children": [{"name": "Row", "properties": {"onDestroy": {"event": {"calls": [{"call": "record2"}]}})" +
                              (c.row.empty() ? "" : ", " + c.row) + R"(}, "children": [
          {"name": "Part", "properties": {)" + c.part + R"(}},
          {"name": "Face", "properties": {"onTransitionIn": {"event": {"calls": [{"call": "keepWayInRunning"}]}})" +
                              c.face + R"(}}], "switched": ["Face"]}], "switched": ["Row"]}]}})"));
    W("Row")->switchTo(W("Face"));
    ClWidget* pRow = W("Row")->clone();
    W("List")->addDrawnChild(pRow);
    const ClWidget* pPart = pRow->mp_DrawnChildren[0];
    const ClWidget* pFace = pRow->mp_SwitchedChildren[0].mp_pChild;
    ASSERT_EQ(pRow->mp_SwitchedChildren[0].mp_uiState, static_cast<u32>(E_SWITCH_STATE_IN));
    const u32 uiRowID = pRow->mp_uiInstanceNameHash;
    g_uiTrace.runs.clear();

    c.raise(m_pads, pRow);

    std::vector<std::string> runs;
    for (const SProcedureRun& run : g_uiTrace.runs) {
      if (run.pWidget == pRow || run.pWidget == pPart || run.pWidget == pFace) {
        runs.push_back(run.procedure);
      }
    }
    EXPECT_EQ(runs, std::vector<std::string>{"record2"}) << "destroyed once, and nothing ran on it after";
    EXPECT_EQ(ClUI::findWidget(uiRowID), nullptr);
    EXPECT_EQ(W("List")->mp_AllChildren.getSize(), 0u);
    EXPECT_EQ(ClUI::mp_daClonedWidgets.getCount(), 0);
  }
}

}  // namespace
