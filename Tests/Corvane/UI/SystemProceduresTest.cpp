// The engine's system event procedures driven from compiled screen descriptions: the registry's names and order,
// values on the root widget and on the widget, forwarding with the forwarding stack, deferral on both clocks, the
// transition helpers, visibility, switching and focus, the pointer (display, lock, move in pixels of the input
// layer and fractions of the tracker), the exclusive list and the build text.
#include <string>
#include <vector>

#include "Corvane/Input/ClInputHWtoKvPlatform.h"
#include "Corvane/UI/COMMONUIFunctions_System.h"
#include "Corvane/UI/COMMONUIFunctions_Widget_Windows.h"
#include "Corvane/UI/Cl2d.h"
#include "Tests/Corvane/UI/UITestSupport.h"
#include "Tests/Support/GameHooksDoubles.h"

namespace {

// Registers the base class's recording procedures first, then the system group, then the window
// group; the registry test depends on this order, reading the system names from index 5 onward.
class CSystemHooks : public ClRecordingUIHooks {
 public:
  void registerGameUIFunctions() override {
    ClRecordingUIHooks::registerGameUIFunctions();
    registerSystemUIFunctions();
    registerWindowsUIFunctions();
  }
};

// The UI on a 640 x 432 screen: "FULL" has scale 2.
class SystemProcTest : public UITest {
 protected:
  // m_bStartUI is cleared before the base SetUp runs. The hooks are installed before
  // ClUI::initialise, which is why tests that add procedures through m_extra terminate the UI and
  // initialise it again.
  void SetUp() override {
    m_bStartUI = false;
    UITest::SetUp();
    // 432 is twice 216, and that ratio is the "FULL" canvas's scale 2 that the pointer test relies
    // on: (10, 7) in canvas units becomes pixels (20, 14).
    useScreen(640.0f, 432.0f);
    KvTestSetUIHooks(&m_systemHooks);
    ClUI::initialise();
  }

  // A widget description: name, properties (without braces) and children.
  static std::string widget(const std::string& name, const std::string& properties,
                            const std::string& children = "") {
    // Properties are passed without their braces, and the children key appears only when children
    // are given. For example, widget("A", "") yields {"name": "A", "properties": {}}.
    return R"({"name": ")" + name + R"(", "properties": {)" + properties + "}" +
           (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
  }
  // An event property calling one procedure with the parameters (JSON list text).
  static std::string call(const std::string& event, const std::string& procedure, const std::string& params = "[]") {
    // Yields a bare key and value with no surrounding braces, meant to be joined with commas
    // inside a properties text. For example, call("onA", "p") gives "onA": {"event": {"calls":
    // [{"call": "p", "params": []}]}}.
    return "\"" + event + R"(": {"event": {"calls": [{"call": ")" + procedure + R"(", "params": )" + params + "}]}}";
  }
  // children is one or more widget descriptions joined by commas. They are placed under a root
  // widget named "Screen" that has no properties of its own.
  void loadScreen(const std::string& children) {
    ASSERT_TRUE(load("Screen", R"({"root": )" + widget("Screen", "", children) + "}"));
  }
  // Sends "onClick" straight to the named widget, without going through input, focus or the
  // pointer.
  void click(const char* pName) { W(pName)->callEvent(H("onClick")); }

  CSystemHooks m_systemHooks;
};

// The order in which the system group is expected to register. "systemClearPointerExclusive" has
// its own entry even though it resolves to the same function as "systemRemovePointerExclusivity".
// There are 42 names in all.
const std::vector<std::string> gc_SYSTEM_NAMES = {
    "systemIdle", "systemSetGlobalValue", "systemSetLocalValue", "systemForwardEvent", "systemForwardEventToParent",
    "systemDoDeferredEventCallSystemClock", "systemDoDeferredEventCallGameplayClock", "systemCallEvent",
    "systemImmediateTransitionIn", "systemImmediateTransitionOut", "systemChildrenTransitionIn",
    "systemChildrenTransitionOut", "systemSetTransitionDoneBasedOnChildren",
    "systemSetTransitionDoneWhenInterpolationsAreDone", "systemSetTransitionDoneAndClickEventMaskAfterTimer",
    "systemSetPointerDisplay", "systemSetFocus", "systemGrabFullFocus", "systemSwitch", "systemSwitchKeepFocus",
    "systemSwitchIfNotTransitioning", "systemSwitchToNextChild", "systemSwitchToPrevChild",
    "systemSetFocusToSwitchedChild", "systemSetFocusToParentIfInFocus", "systemResetPointerFocus",
    "systemSetWidgetAsPointerExclusive", "systemRemovePointerExclusivity", "systemClearPointerExclusive",
    "systemAddWidgetToExclusiveClickableList", "systemClearExclusiveWidgetList",
    "systemSaveWhichLogicalPadIntoGlobalVariable", "systemLockPointer", "systemUnlockPointer", "systemMovePointer",
    "systemBecomeVisible", "systemBecomeVisibleAndChildren", "systemSetVisible", "systemSetVisibleAndOnAllChildren",
    "systemSetVisibleRecursively", "systemPlayOneShotSound", "systemSetBuildNumberText"};
// The window group's five names, expected to follow straight after the system group in the
// registry.
const std::vector<std::string> gc_WINDOW_NAMES = {"systemWindowRender", "systemWindowGetPointer",
                                                  "systemWindowLosePointer", "systemWindowRegisterWithPointer",
                                                  "systemWindowUnregisterWithPointer"};

TEST_F(SystemProcTest, TheGroupsRegisterTheirNamesInOrderAndTheClearAliasSharesItsProcedure) {
  const u32 uiFirst = 5;  // after the five recording procedures
  // The count is exact, so no other procedure may be registered: 5 + 42 + 5 = 52 entries.
  ASSERT_EQ(ClUIEventSystemFunctions::getCount(), uiFirst + gc_SYSTEM_NAMES.size() + gc_WINDOW_NAMES.size());
  std::vector<std::string> names = gc_SYSTEM_NAMES;
  names.insert(names.end(), gc_WINDOW_NAMES.begin(), gc_WINDOW_NAMES.end());
  // Each entry must sit at its expected index. Looking it up by hash must also return that entry's
  // own function, so no earlier entry with the same hash can shadow it.
  for (u32 i = 0; i < names.size(); ++i) {
    const UIEventFunctionEntry& entry = ClUIEventSystemFunctions::mp_entries[uiFirst + i];
    EXPECT_EQ(entry.mp_uiNameHash, H(names[i].c_str())) << names[i];
    EXPECT_EQ(ClUIEventSystemFunctions::findFunction(entry.mp_uiNameHash), entry.mp_pfnFunction) << names[i];
  }
  // The alias and the procedure it names are two separate entries that resolve to one function.
  EXPECT_EQ(ClUIEventSystemFunctions::findFunction(H("systemClearPointerExclusive")),
            ClUIEventSystemFunctions::findFunction(H("systemRemovePointerExclusivity")));
  // Guards against sharing beyond the alias: a procedure with no visible effect here must still
  // resolve to a function of its own.
  EXPECT_NE(ClUIEventSystemFunctions::findFunction(H("systemIdle")),
            ClUIEventSystemFunctions::findFunction(H("systemUnlockPointer")));
}

// Global values land on the root widget, local ones on the widget itself, each with its parameter's type.
TEST_F(SystemProcTest, ValuesTakeTheirParameterTypeOnTheRootOrOnTheWidget) {
  // Builds events "ong" and "onl". Each calls one setter four times, with an int, a float, a
  // string and an ID value, under names prefixed "g" or "l". The trailing commas let "onOne" and
  // "onSingle" follow.
  std::string properties;
  const char* apProcedures[] = {"systemSetGlobalValue", "systemSetLocalValue"};
  const char* apPrefixes[] = {"g", "l"};
  for (int i = 0; i < 2; ++i) {
    const std::string p = apPrefixes[i];
    properties += R"("on)" + p + R"(": {"event": {"calls": [)";
    properties += R"({"call": ")" + std::string(apProcedures[i]) + R"(", "params": [")" + p + R"(Int", -7]},)";
    properties += R"({"call": ")" + std::string(apProcedures[i]) + R"(", "params": [")" + p + R"(Float", 0.25]},)";
    properties += R"({"call": ")" + std::string(apProcedures[i]) + R"(", "params": [")" + p + R"(Text", "hello"]},)";
    properties += R"({"call": ")" + std::string(apProcedures[i]) + R"(", "params": [")" + p + R"(Id", {"id": "Foo"}]}]}},)";
  }
  // "onOne" passes only a name where two parameters are needed. "onSingle" uses the single form,
  // which carries no call data at all.
  properties += call("onOne", "systemSetGlobalValue", R"(["only"])") + "," +
                R"("onSingle": {"event": {"single": "systemSetLocalValue"}})";
  loadScreen(widget("W", properties));
  ClWidget* pRoot = ClUI::getRootWidget();
  ClWidget* pW = W("W");
  pW->callEvent(H("ong"));
  pW->callEvent(H("onl"));
  struct SCase {
    ClWidget* pHolder;
    ClWidget* pOther;
    const char* pPrefix;
  };
  // The holder must have all four values with their parameter types (the string's value is
  // checked, not its type). The other widget must not have the int at all.
  for (const SCase& c : {SCase{pRoot, pW, "g"}, SCase{pW, pRoot, "l"}}) {
    const std::string p = c.pPrefix;
    EXPECT_EQ(c.pHolder->findProperty(H((p + "Int").c_str()))->mp_eType, E_BASE_TYPE_INT);
    EXPECT_EQ(c.pHolder->getInt((p + "Int").c_str()), -7);
    EXPECT_EQ(c.pHolder->findProperty(H((p + "Float").c_str()))->mp_eType, E_BASE_TYPE_FLOAT);
    EXPECT_EQ(c.pHolder->getFloat((p + "Float").c_str()), 0.25f);
    EXPECT_STREQ(c.pHolder->getString((p + "Text").c_str()), "hello");
    EXPECT_EQ(c.pHolder->findProperty(H((p + "Id").c_str()))->mp_eType, E_BASE_TYPE_ID);
    EXPECT_EQ(c.pHolder->getID((p + "Id").c_str()), H("Foo"));
    EXPECT_EQ(c.pOther->findProperty(H((p + "Int").c_str())), nullptr) << p;
  }
  EXPECT_KV_ASSERT(pW->callEvent(H("onOne")), "pData->mp_iNumberWidgetEventProcedureCallDatas == 2");
  EXPECT_KV_ASSERT(pW->callEvent(H("onSingle")), "pData");
}

// runSingle and runList default to true; an INT at index 1 or 2 sets them, another type leaves the default.
TEST_F(SystemProcTest, ForwardingChoosesTheTargetsSingleProcedureAndListFromItsParameters) {
  struct SCase {
    const char* pParams;
    std::vector<std::string> runs;
  };
  // Worked cases from the parameters. [T, 0] turns the single procedure off and leaves the list
  // on. [T, 1, 0] is the other way round. A -3 at index 2 turns the list off just as 0 does. The
  // float 0.0 and the string "no" at index 1 leave the single procedure on. A target given as a
  // string, an unknown ID or no parameters runs nothing.
  const SCase aCases[] = {
      {R"([{"id": "T"}])", {"record0", "record1"}},
      {R"([{"id": "T"}, 0])", {"record1"}},
      {R"([{"id": "T"}, 1, 0])", {"record0"}},
      {R"([{"id": "T"}, 0, -3])", {}},
      {R"([{"id": "T"}, 0.0, 0])", {"record0"}},
      {R"([{"id": "T"}, "no", 5])", {"record0", "record1"}},
      {R"([{"id": "Nobody"}])", {}},
      {R"(["T"])", {}},
      {R"([])", {}},
  };
  // One source widget, S0 to S8, for each case; each forwards its "onClick" with that case's
  // parameters. The leading comma joins it after the target "T".
  std::string sources;
  for (size_t i = 0; i < std::size(aCases); ++i) {
    sources += "," + widget("S" + std::to_string(i), call("onClick", "systemForwardEvent", aCases[i].pParams));
  }
  // record0 marks T's single procedure and record1 marks its list, so each case's expected runs
  // show which of the two were forwarded.
  loadScreen(widget("T", R"("onClick": {"event": {"single": "record0", "calls": [{"call": "record1"}]}})") + sources);
  for (size_t i = 0; i < std::size(aCases); ++i) {
    g_uiTrace.runs.clear();
    const std::string source = "S" + std::to_string(i);
    click(source.c_str());
    EXPECT_EQ(runNames(), aCases[i].runs) << aCases[i].pParams;
    // Runs only when something was forwarded. Every recorded run happened on T under "onClick",
    // and T's forward source names the widget that was clicked.
    for (const SProcedureRun& run : g_uiTrace.runs) {
      EXPECT_EQ(run.pWidget, W("T"));
      EXPECT_EQ(run.uiEventHash, H("onClick"));
      EXPECT_EQ(W("T")->mp_uiForwardSourceHash, H(source.c_str()));
    }
  }
  // The single-procedure form has no target: nothing happens.
  systemForwardEvent(W("T"), nullptr);
}

// Collects what seeForwardingStack saw. It is a global because procedures are plain functions with
// a fixed signature; each test clears it before use.
std::vector<ClWidget*> g_stackSeen;
// Copies the forwarding stack from index 0 upward, so the first forwarder comes first in
// g_stackSeen.
void seeForwardingStack(ClWidget*, WidgetEventProcedureCall*) {
  for (i32 i = 0; i < ClUI::mp_daEventForwardingStack.getCount(); ++i) {
    g_stackSeen.push_back(ClUI::mp_daEventForwardingStack[i]);
  }
}

// The parent sees the widget that first forwarded at the bottom of the stack; the stack is empty afterwards.
TEST_F(SystemProcTest, ForwardingToTheParentStacksTheForwardersForTheParentsProcedures) {
  // The extra procedure has to be in the hooks before ClUI::initialise registers them, so the UI
  // is restarted around the change to m_extra.
  ClUI::terminate();
  m_systemHooks.m_extra = {{"seeForwardingStack", &seeForwardingStack}};
  ClUI::initialise();
  g_stackSeen.clear();
  // A chain P > C > G in which G and C each forward "onClick" upward. P's single procedure
  // records, and its list snapshots the stack.
  loadScreen(widget("P", R"("onClick": {"event": {"single": "record0", "calls": [{"call": "seeForwardingStack"}]}})",
                    widget("C", call("onClick", "systemForwardEventToParent"),
                           widget("G", call("onClick", "systemForwardEventToParent", R"([0, 0])")))));
  // While P's procedures run, both forwarders are on the stack, G at the bottom. P's forward
  // source is C, the last widget to forward, and the stack is emptied once the call unwinds.
  click("G");
  EXPECT_EQ(g_stackSeen, (std::vector<ClWidget*>{W("G"), W("C")}));
  EXPECT_EQ(runNames(), (std::vector<std::string>{"record0"})) << "C forwards with the defaults";
  EXPECT_EQ(W("P")->mp_uiForwardSourceHash, H("C"));
  EXPECT_EQ(ClUI::mp_daEventForwardingStack.getCount(), 0);
  // G's own parameters reached C: C forwarded only its list, which holds the forward to P.
  g_uiTrace.runs.clear();
  g_stackSeen.clear();
  // Clicked directly, C is the only forwarder, so P sees a stack of one.
  click("C");
  EXPECT_EQ(g_stackSeen, (std::vector<ClWidget*>{W("C")}));
  // Called on the root widget with no call data, the forwarding stack must still end empty.
  systemForwardEventToParent(ClUI::getRootWidget(), nullptr);
  EXPECT_EQ(ClUI::mp_daEventForwardingStack.getCount(), 0);
}

// Destroys every child of the widget it runs on, including any forwarder that is still on the
// stack.
void destroyOwnChildren(ClWidget* pThis, WidgetEventProcedureCall*) { pThis->destroyChildren(); }

// A parent whose procedure destroys the cloned widgets that forwarded to it: the UI forgot their entries with them,
// and the forwarders' ends take nothing more off the stack.
TEST_F(SystemProcTest, ForwardersThatTheParentDestroysLeaveTheStackEmpty) {
  ClUI::terminate();
  m_systemHooks.m_extra = {{"destroyOwnChildren", &destroyOwnChildren}};
  ClUI::initialise();
  loadScreen(widget("Holder", call("onClick", "destroyOwnChildren")) + "," +
             widget("Item", call("onClick", "systemForwardEventToParent"),
                    widget("Part", call("onClick", "systemForwardEventToParent"))));
  // The clone of "Item" brings its child "Part". Clicking the clone's child forwards to the clone
  // and then to "Holder", which destroys the clone while both forwarders are still mid-call.
  ClWidget* pClone = W("Item")->clone();
  W("Holder")->addDrawnChild(pClone);
  pClone->mp_AllChildren[0]->callEvent(H("onClick"));
  EXPECT_EQ(ClUI::mp_daEventForwardingStack.getCount(), 0);
  EXPECT_EQ(W("Holder")->mp_AllChildren.getSize(), 0u);
}

TEST_F(SystemProcTest, DeferralQueuesTheEventOnItsClockAndRefusesOtherParameterTypes) {
  // Three valid deferrals: an int time on the system clock, an ID event with 2 s on the gameplay
  // clock, and 0.5 s for "onHalf", which has no handler. The "onBad" events pass the wrong types,
  // and "onOne" has no time.
  loadScreen(widget("W", call("onA", "systemDoDeferredEventCallSystemClock", R"(["onLater", 1])") + "," +
                             call("onB", "systemDoDeferredEventCallGameplayClock", R"([{"id": "onLaterG"}, 2])") +
                             "," + call("onC", "systemDoDeferredEventCallSystemClock", R"(["onHalf", 0.5])") + "," +
                             call("onBadEvent", "systemDoDeferredEventCallSystemClock", R"([3, 1])") + "," +
                             call("onBadTime", "systemDoDeferredEventCallSystemClock", R"(["onX", "soon"])") + "," +
                             call("onBadEventG", "systemDoDeferredEventCallGameplayClock", R"([0.5, 1])") + "," +
                             call("onBadTimeG", "systemDoDeferredEventCallGameplayClock", R"(["onX", {"id": "a"}])") +
                             "," + call("onOne", "systemDoDeferredEventCallGameplayClock", R"(["onX"])") + "," +
                             R"("onLater": {"event": {"calls": [{"call": "record1"}]}},
                                "onLaterG": {"event": {"calls": [{"call": "record2"}]}})"));
  ClWidget* pW = W("W");
  for (const char* pEvent : {"onA", "onB", "onC"}) {
    pW->callEvent(H(pEvent));
  }
  struct SExpected {
    u32 uiClock;
    const char* pEvent;
    f32 fSeconds;
  };
  const SExpected aExpected[] = {{gc_uiCLOCK_SYSTEM, "onLater", 1.0f},
                                 {gc_uiCLOCK_GAMEPLAY, "onLaterG", 2.0f},
                                 {gc_uiCLOCK_SYSTEM, "onHalf", 0.5f}};
  // Exactly three entries, in call order. The int times are stored as float seconds, so 1 becomes
  // 1.0.
  ASSERT_EQ(ClUI::mp_DeferredEventPool.getCount(), 3);
  for (i32 i = 0; i < 3; ++i) {
    const SDeferredWidgetEvent* pEvent = ClUI::mp_DeferredEventPool.get(i);
    EXPECT_EQ(pEvent->mp_pWidget, pW);
    EXPECT_EQ(pEvent->mp_uiClock, aExpected[i].uiClock);
    EXPECT_EQ(pEvent->mp_uiEventHash, H(aExpected[i].pEvent));
    EXPECT_EQ(pEvent->mp_fTimeLeft, aExpected[i].fSeconds);
  }
  struct SBad {
    const char* pEvent;
    const char* pMessage;
  };
  const SBad aBad[] = {
      {"onBadEvent", "systemDoDeferredEventCallSystemClock: event to call MUST be ID or string!"},
      {"onBadTime", "systemDoDeferredEventCallSystemClock: time must be integer or floating-point constant!"},
      {"onBadEventG", "systemDoDeferredEventCallGameplayClock: event to call MUST be ID or string!"},
      {"onBadTimeG", "systemDoDeferredEventCallGameplayClock: time must be integer or floating-point constant!"},
  };
  // Each wrong type is fatal, with a message naming its own procedure.
  for (const SBad& bad : aBad) {
    EXPECT_KV_FATAL(pW->callEvent(H(bad.pEvent)), bad.pMessage);
  }
  // The missing time asserts, and the pool still holds only the three valid entries.
  EXPECT_KV_ASSERT(pW->callEvent(H("onOne")), "pData->mp_iNumberWidgetEventProcedureCallDatas == 2");
  EXPECT_EQ(ClUI::mp_DeferredEventPool.getCount(), 3);

  // The gameplay event waits for two seconds of its own clock.
  setFrameTime(1.0f);
  // The gameplay clock alone is set to 1.5 s. After one update, the system clock's 1 s fires
  // "onLater" (record1), while the gameplay event is at 1.5 of 2 s; the second update brings it to
  // 3 s and fires "onLaterG".
  ClClock::m_aClockFrames[gc_uiCLOCK_GAMEPLAY].m_fFrameTime = 1.5f;
  ClUI::update();
  EXPECT_EQ(runNames(), (std::vector<std::string>{"record1"}));
  ClUI::update();
  EXPECT_EQ(runNames(), (std::vector<std::string>{"record1", "record2"}));
}

// A screen's timer made of deferred events, each queuing the next ("onPing" every update while the screen is shown):
// once the screen is on its way out or has gone out, its deferred events queue no more, so the timer ends
// with the screen's showing, and the screen coming back starts one timer again, not a second beside the first.
TEST_F(SystemProcTest, ADeferredTimerEndsWhenItsScreenLeaves) {
  // The screen either stays in its transition out, because the children transition leaves it
  // unfinished, or it goes out at once.
  const struct {
    const char* pName;
    const char* pWayOut;
  } aCases[] = {{"on its way out", "systemChildrenTransitionOut"}, {"gone out", "systemImmediateTransitionOut"}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pName);
    ClUI::terminate();
    ClUI::initialise();
    // Each "onPing" leaves one recorded run through screenPing, so counting runs counts pings.
    ClUIEventSystemFunctions::registerFunction(H("screenPing"), &recordRun<3>, E_PROCEDURE_SCREEN);
    // A delay of 0 s makes the queued "onPing" fire on the next update, and each ping queues the
    // next, giving one ping per update.
    const std::string ping = R"({"call": "systemDoDeferredEventCallSystemClock", "params": ["onPing", 0]})";
    ASSERT_TRUE(load("Screen", R"({"root": {"name": "Switcher", "children": [{"name": "Screen", "properties": {
        "onTransitionIn": {"event": {"calls": [{"call": "systemImmediateTransitionIn"}, )" +
                                   ping + R"(]}},
        "onTransitionOut": {"event": {"calls": [{"call": ")" + c.pWayOut + R"("}]}},
        "onPing": {"event": {"calls": [{"call": "screenPing"}, )" +
                                   ping + R"(]}}}}, {"name": "Other"}], "switched": ["Screen", "Other"]}})"));
    // Clears the trace and answers how many runs the given number of updates produced.
    const auto pingsIn = [](i32 iUpdates) {
      g_uiTrace.runs.clear();
      for (i32 i = 0; i < iUpdates; ++i) {
        ClUI::update();
      }
      return static_cast<i32>(g_uiTrace.runs.size());
    };
    ClUI::switchTo("Switcher", "Screen");
    EXPECT_EQ(pingsIn(3), 3);
    ClUI::switchTo("Switcher", "Other");
    EXPECT_EQ(pingsIn(3), 0);
    EXPECT_EQ(ClUI::mp_DeferredEventPool.getCount(), 0) << "the screen's timer has ended";
    ClUI::switchTo("Switcher", "Screen");
    // Three, not six: a second chain running beside a leftover first one would double the count.
    EXPECT_EQ(pingsIn(3), 3);
  }
}

TEST_F(SystemProcTest, CallEventFiresOnlyOnAVisibleWidgetWhoseTransitionIsDone) {
  loadScreen(widget("W", call("onClick", "systemCallEvent", R"(["onMine"])") + "," +
                             R"("onMine": {"event": {"calls": [{"call": "record1"}]}})"));
  struct SCase {
    u32 bVisible;
    u32 bDone;
    bool bFires;
  };
  // Only the last of the four combinations, visible and done, fires "onMine".
  for (const SCase& c : {SCase{0, 0, false}, SCase{1, 0, false}, SCase{0, 1, false}, SCase{1, 1, true}}) {
    g_uiTrace.runs.clear();
    W("W")->mp_bVisible = c.bVisible;
    W("W")->mp_bTransitionDone = c.bDone;
    click("W");
    EXPECT_EQ(runNames().size(), c.bFires ? 1u : 0u) << c.bVisible << c.bDone;
  }
}

// The finish helpers: done once their condition holds (again on every further call), hidden when going out.
TEST_F(SystemProcTest, TransitionDoneFollowsTheChildrenOrTheAnimators) {
  // "P" has children A and B, and B has its own child BB. "Lone" has no children, and "Anim"
  // checks its animators.
  loadScreen(widget("P", R"("onTick": {"event": {"single": "systemSetTransitionDoneBasedOnChildren"}})",
                    widget("A", "") + "," + widget("B", "", widget("BB", ""))) +
             "," + widget("Lone", R"("onTick": {"event": {"single": "systemSetTransitionDoneBasedOnChildren"}})") +
             "," + widget("Anim", R"("onTick": {"event": {"single": "systemSetTransitionDoneWhenInterpolationsAreDone"}})"));
  ClWidget* pP = W("P");
  W("A")->mp_bTransitionDone = 1;
  W("B")->mp_bTransitionDone = 0;
  pP->mp_bTransitionDone = 0;
  // B is unfinished, so P stays unfinished even though A is done.
  pP->callEvent(H("onTick"));
  EXPECT_EQ(pP->mp_bTransitionDone, 0u);
  // With every child done and P transitioning out, the finish hides P and all of its descendants,
  // even though they were just made visible.
  W("B")->mp_bTransitionDone = 1;
  pP->mp_bTransitioningOut = 1;
  pP->setVisibleRecursively(1);
  pP->callEvent(H("onTick"));
  EXPECT_EQ(pP->mp_bTransitionDone, 1u);
  for (const char* pName : {"P", "A", "B", "BB"}) {
    EXPECT_EQ(W(pName)->mp_bVisible, 0u) << pName << " hidden by the finished transition out";
  }
  pP->mp_bTransitionDone = 0;
  pP->callEvent(H("onTick"));
  EXPECT_EQ(pP->mp_bTransitionDone, 1u) << "set again on a further call";

  // With no drawn child to wait for, the condition holds at once.
  W("Lone")->mp_bTransitionDone = 0;
  W("Lone")->callEvent(H("onTick"));
  EXPECT_EQ(W("Lone")->mp_bTransitionDone, 1u) << "no drawn child";

  ClWidget* pAnim = W("Anim");
  pAnim->mp_bTransitionDone = 0;
  // Each pass runs exactly one of the four animators (two colour, two vector); any one of them
  // keeps the transition unfinished. After the loop only the second vector animator is still
  // running, and it is stopped next.
  for (int i = 0; i < 4; ++i) {
    pAnim->mp_aColorAnimators[0].mp_bActive = i == 0;
    pAnim->mp_aColorAnimators[1].mp_bActive = i == 1;
    pAnim->mp_aVectorAnimators[0].mp_bRunning = i == 2;
    pAnim->mp_aVectorAnimators[1].mp_bRunning = i == 3;
    pAnim->callEvent(H("onTick"));
    EXPECT_EQ(pAnim->mp_bTransitionDone, 0u) << "animator " << i << " running";
  }
  pAnim->mp_aVectorAnimators[1].mp_bRunning = 0;
  pAnim->callEvent(H("onTick"));
  EXPECT_EQ(pAnim->mp_bTransitionDone, 1u);
}

// The timer counts down by the system clock's frame time with no lower bound; at or below 0 the transition is
// done and, unless going out, the saved input mask comes back.
TEST_F(SystemProcTest, TheTimedFinishRestoresTheInputMaskWhenTheTimeIsOver) {
  struct SCase {
    const char* pTimer;  // the property text, empty for none
    u32 bOut;
    std::vector<f32> frames;
    std::vector<u32> doneAfter;
    f32 fTimerAtEnd;
  };
  // Worked counts. With no timer property the countdown starts at 0, so 0 - 0.1 = -0.1 and the
  // transition is done. Starting at 0.5 with 0.2 per call gives 0.3, 0.1, -0.1 (done on the third
  // call), then -0.3. 0.25 - 0.25 = 0 is done. Going out from 0.3 gives 0.1, then -0.1.
  const SCase aCases[] = {
      {"", 0, {0.1f}, {1}, -0.1f},
      {R"("transitionTimer": 0.5,)", 0, {0.2f, 0.2f, 0.2f, 0.2f}, {0, 0, 1, 1}, -0.3f},
      {R"("transitionTimer": 0.25,)", 0, {0.25f}, {1}, 0.0f},
      {R"("transitionTimer": 0.3,)", 1, {0.2f, 0.2f}, {0, 1}, -0.1f},
  };
  // Each case loads its own tree and restarts the UI at the end, so the next case begins with no
  // widgets left over.
  for (const SCase& c : aCases) {
    ASSERT_TRUE(load("Timed", R"({"root": )" + widget("Screen", "", widget("T", std::string(c.pTimer) +
        R"("onTick": {"event": {"single": "systemSetTransitionDoneAndClickEventMaskAfterTimer"}})")) + "}"));
    ClWidget* pT = W("T");
    pT->mp_bTransitionDone = 0;
    pT->mp_bTransitioningOut = c.bOut;
    pT->mp_bVisible = 1;
    // The restored mask is combined with the current one rather than replacing it: BACK with saved
    // CLICK | UP becomes BACK | CLICK | UP.
    pT->mp_uiInputMask = gc_uiINPUT_BACK;
    pT->mp_uiSavedInputMask = gc_uiINPUT_CLICK | gc_uiINPUT_UP;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      setFrameTime(c.frames[i]);
      pT->callEvent(H("onTick"));
      EXPECT_EQ(pT->mp_bTransitionDone, c.doneAfter[i]) << c.pTimer << " call " << i;
      const u32 uiMask = c.doneAfter[i] && !c.bOut ? (gc_uiINPUT_BACK | gc_uiINPUT_CLICK | gc_uiINPUT_UP) : gc_uiINPUT_BACK;
      EXPECT_EQ(pT->mp_uiInputMask, uiMask) << c.pTimer << " call " << i;
    }
    EXPECT_NEAR(pT->getFloat("transitionTimer"), c.fTimerAtEnd, 1e-6f) << c.pTimer;
    // Finishing while going out also hides the widget.
    EXPECT_EQ(pT->mp_bVisible, c.bOut ? 0u : 1u) << c.pTimer;
    ClUI::terminate();
    ClUI::initialise();
  }
}

TEST_F(SystemProcTest, ImmediateAndChildrenTransitionsSetTheFlagsVisibilityAndChildEvents) {
  const std::string quick = R"("onTransitionIn": {"event": {"calls": [{"call": "record1"}, {"call": "systemImmediateTransitionIn"}]}},
                               "onTransitionOut": {"event": {"calls": [{"call": "record2"}]}})";
  // P's children A (with child AA) and B finish at once through their "onTransitionIn". Slow,
  // under Q, only records, so it never finishes.
  loadScreen(widget("P", "", widget("A", quick, widget("AA", "")) + "," + widget("B", quick)) + "," +
             widget("Q", "", widget("Slow", R"("onTransitionIn": {"event": {"calls": [{"call": "record1"}]}})")));
  ClWidget* pP = W("P");
  // Set first, so the check below shows that an immediate transition in clears it. record1 runs
  // twice, once each for A and B; AA has no handler.
  pP->mp_bTransitioningOut = 1;
  systemImmediateTransitionIn(pP, nullptr);
  EXPECT_EQ(runNames(), (std::vector<std::string>{"record1", "record1"}));
  EXPECT_EQ(pP->mp_bTransitionDone, 1u);
  EXPECT_EQ(pP->mp_bTransitioningOut, 0u);
  for (const char* pName : {"P", "A", "AA", "B"}) {
    EXPECT_EQ(W(pName)->mp_bVisible, 1u) << pName;
  }

  g_uiTrace.runs.clear();
  // An immediate transition out runs A's and B's "onTransitionOut", sets both flags and hides the
  // whole subtree.
  systemImmediateTransitionOut(pP, nullptr);
  EXPECT_EQ(runNames(), (std::vector<std::string>{"record2", "record2"}));
  EXPECT_EQ(pP->mp_bTransitionDone, 1u);
  EXPECT_EQ(pP->mp_bTransitioningOut, 1u);
  for (const char* pName : {"P", "A", "AA", "B"}) {
    EXPECT_EQ(W(pName)->mp_bVisible, 0u) << pName;
  }

  g_uiTrace.runs.clear();
  // Starts the children but leaves P unfinished. P's done flag was set beforehand so the
  // transition out can be seen to clear it.
  systemChildrenTransitionIn(pP, nullptr);
  EXPECT_EQ(runNames(), (std::vector<std::string>{"record1", "record1"}));
  EXPECT_EQ(pP->mp_bTransitionDone, 0u) << "the children finish it";
  EXPECT_EQ(pP->mp_bTransitioningOut, 0u);
  EXPECT_EQ(W("AA")->mp_bVisible, 1u);
  g_uiTrace.runs.clear();
  pP->mp_bTransitionDone = 1;
  systemChildrenTransitionOut(pP, nullptr);
  EXPECT_EQ(runNames(), (std::vector<std::string>{"record2", "record2"}));
  EXPECT_EQ(pP->mp_bTransitionDone, 0u);
  EXPECT_EQ(pP->mp_bTransitioningOut, 1u);
  EXPECT_EQ(W("A")->mp_bVisible, 1u) << "a transition out hides nothing by itself";

  // Slow's handler does not finish it, so an immediate transition in on Q finds an unfinished
  // child and asserts, naming Q.
  W("Slow")->mp_bTransitionDone = 0;
  EXPECT_KV_ASSERT(systemImmediateTransitionIn(W("Q"), nullptr),
                   "Widget [Q]: Calling an immediate transition IN, but some children of this widget do NOT have an "
                   "immediate transition");
}

TEST_F(SystemProcTest, VisibilityProceduresReachTheNamedWidgetsAndTheirChildren) {
  const std::string becomes = R"("onBecomeVisible": {"event": {"calls": [{"call": "record1"}]}})";
  // "Ctl" drives visibility of the "V" > "VC" > "VCC" chain; each widget records when it becomes
  // visible. The "onD" and "onE" events name a widget that does not exist.
  loadScreen(widget("Ctl",
                    call("onA", "systemSetVisible", R"([{"id": "V"}, 1])") + "," +
                        call("onB", "systemSetVisibleRecursively", R"([{"id": "V"}, 0])") + "," +
                        call("onC", "systemSetVisibleAndOnAllChildren", "[1]") + "," +
                        call("onD", "systemSetVisible", R"([{"id": "Nobody"}, 1])") + "," +
                        call("onE", "systemSetVisibleRecursively", R"([{"id": "Nobody"}, 1])"),
                    widget("K", becomes)) +
             "," + widget("V", becomes, widget("VC", becomes, widget("VCC", becomes))));
  ClWidget* pCtl = W("Ctl");
  // Only V itself turns visible, and its "onBecomeVisible" fires once; VC stays hidden.
  pCtl->callEvent(H("onA"));
  EXPECT_EQ(W("V")->mp_bVisible, 1u);
  EXPECT_EQ(W("VC")->mp_bVisible, 0u);
  EXPECT_EQ(runNames(), (std::vector<std::string>{"record1"}));
  pCtl->callEvent(H("onB"));
  EXPECT_EQ(W("V")->mp_bVisible, 0u);
  // Takes no ID: it acts on "Ctl" itself and its child K.
  pCtl->callEvent(H("onC"));
  EXPECT_EQ(pCtl->mp_bVisible, 1u);
  EXPECT_EQ(W("K")->mp_bVisible, 1u);
  EXPECT_KV_ASSERT(pCtl->callEvent(H("onD")), "pWid");
  EXPECT_KV_ASSERT(pCtl->callEvent(H("onE")), "pWid");

  // One level only: the grandchild stays hidden, and a child already visible gets no event.
  W("VC")->mp_bVisible = 1;
  g_uiTrace.runs.clear();
  // Acts on one level only: V and its direct child, with no event for a child that was already
  // visible.
  systemBecomeVisibleAndChildren(W("V"), nullptr);
  EXPECT_EQ(W("V")->mp_bVisible, 1u);
  EXPECT_EQ(W("VCC")->mp_bVisible, 0u);
  EXPECT_EQ(g_uiTrace.runs.size(), 1u) << "V itself; VC was visible already";
  W("VC")->mp_bVisible = 0;
  W("V")->mp_bVisible = 0;
  g_uiTrace.runs.clear();
  // With V and VC both hidden, two events fire, the second one on VC.
  systemBecomeVisibleAndChildren(W("V"), nullptr);
  ASSERT_EQ(g_uiTrace.runs.size(), 2u);
  EXPECT_EQ(g_uiTrace.runs[1].pWidget, W("VC"));
  systemBecomeVisible(W("VCC"), nullptr);
  EXPECT_EQ(W("VCC")->mp_bVisible, 1u);
}

TEST_F(SystemProcTest, FocusGoesOnlyToVisibleTargetsAndBackToTheParent) {
  loadScreen(widget("Ctl", call("onClick", "systemSetFocus", R"([{"id": "T"}])") + "," +
                               call("onMissing", "systemSetFocus", R"([{"id": "Nobody"}])"),
                    widget("T", "")));
  ClWidget* pT = W("T");
  // A hidden target takes no focus, even when named correctly.
  pT->mp_bVisible = 0;
  click("Ctl");
  EXPECT_EQ(ClUI::getFocusedWidget(gc_uiANY_PAD), nullptr);
  pT->mp_bVisible = 1;
  click("Ctl");
  EXPECT_EQ(ClUI::getFocusedWidget(gc_uiANY_PAD), pT);
  EXPECT_KV_ASSERT(W("Ctl")->callEvent(H("onMissing")), "pTarget");

  // T is in focus, so focus moves to its parent, Ctl. Repeated, T is no longer in focus and
  // nothing changes.
  systemSetFocusToParentIfInFocus(pT, nullptr);
  EXPECT_EQ(ClUI::getFocusedWidget(gc_uiANY_PAD), W("Ctl"));
  systemSetFocusToParentIfInFocus(pT, nullptr);
  EXPECT_EQ(ClUI::getFocusedWidget(gc_uiANY_PAD), W("Ctl")) << "T is not in focus: nothing";
  systemGrabFullFocus(pT, nullptr);
  EXPECT_EQ(ClUI::getFocusedWidget(gc_uiANY_PAD), pT);
}

// A switched child whose transition out waits (state 3) until the test finishes it.
void holdTransition(ClWidget* pThis, WidgetEventProcedureCall*) { pThis->mp_bTransitionDone = 0; }

TEST_F(SystemProcTest, SwitchingPushesHistoryExceptWhenOnlyAllowedOutsideTransitions) {
  ClUI::terminate();
  m_systemHooks.m_extra = {{"holdTransition", &holdTransition}};
  ClUI::initialise();
  // Each switched child's transition out only clears its done flag, so an outgoing child stays
  // held until the test sets the flag.
  const std::string page = R"("onTransitionOut": {"event": {"calls": [{"call": "holdTransition"}]}})";
  ASSERT_TRUE(load("Screen", R"({"root": {"name": "Screen", "children": [)" +
                                 widget("Ctl", call("onA", "systemSwitch", R"([{"id": "Sw"}, {"id": "B"}])") + "," +
                                                   call("onB", "systemSwitchIfNotTransitioning", R"([{"id": "Sw"}, {"id": "C"}])") + "," +
                                                   call("onD", "systemSwitch", R"([{"id": "Nobody"}, {"id": "C"}])") + "," +
                                                   call("onE", "systemSwitch", R"([{"id": "Sw"}, {"id": "Nobody"}])")) +
                                 "," + R"({"name": "Sw", "children": [)" + widget("A", page) + "," + widget("B", page) +
                                 "," + widget("C", page) + R"(], "switched": ["A", "B", "C"]}]}})"));
  ClWidget* pSw = W("Sw");
  ClWidget* pCtl = W("Ctl");
  // The tick lets A finish coming in, so "onA" is a switch away from an active child.
  pSw->switchTo(W("A"));
  pSw->tick();
  ASSERT_EQ(pSw->getActiveSwitchedChild(), W("A"));
  pCtl->callEvent(H("onA"));
  EXPECT_EQ(ClUI::getSwitchHistory(0), W("B"));
  ASSERT_FALSE(pSw->areTransitionsCompleted()) << "A is held going out";
  // The conditional switch is refused while A is held. The target index stays 1, which is B in the
  // switched list A, B, C.
  pCtl->callEvent(H("onB"));
  EXPECT_EQ(pSw->mp_uiSwitchTargetIndex, 1u) << "refused mid-way: B is still the target";
  // Finish the switch, then the same call goes through and leaves the history alone.
  W("A")->mp_bTransitionDone = 1;
  W("B")->mp_bTransitionDone = 1;
  pSw->tick();
  ASSERT_TRUE(pSw->areTransitionsCompleted());
  // With all transitions complete the conditional switch goes through to index 2, and B is set
  // going out. The history still shows B, so this form adds no entry.
  pCtl->callEvent(H("onB"));
  EXPECT_EQ(pSw->mp_uiSwitchTargetIndex, 2u);
  EXPECT_EQ(pSw->mp_SwitchedChildren[1].mp_uiState, static_cast<u32>(E_SWITCH_STATE_OUT));
  EXPECT_EQ(ClUI::getSwitchHistory(0), W("B"));
  EXPECT_KV_ASSERT(pCtl->callEvent(H("onD")), "pSwitcher");
  EXPECT_KV_ASSERT(pCtl->callEvent(H("onE")), "pTarget");
}

// The exclusive list takes only widgets that exist: a null entry would refuse focus to every widget.
TEST_F(SystemProcTest, NamedWidgetsThatDoNotExistAreAssertionsNotNullEntries) {
  loadScreen(widget("Ctl", call("onAdd", "systemAddWidgetToExclusiveClickableList", R"([{"id": "Nobody"}])") + "," +
                               call("onAddMe", "systemAddWidgetToExclusiveClickableList", R"([{"id": "Ctl"}])") + "," +
                               call("onPad", "systemSaveWhichLogicalPadIntoGlobalVariable", R"(["pad", 1])")));
  ClWidget* pCtl = W("Ctl");
  // The unknown widget asserts, and the list stays empty instead of holding a null entry.
  EXPECT_KV_ASSERT(pCtl->callEvent(H("onAdd")), "pWidget");
  EXPECT_EQ(ClUI::mp_daExclusiveAvailableWidgets.getCount(), 0) << "no null entry locks the focus";
  // Two parameters where exactly one is required asserts.
  EXPECT_KV_ASSERT(pCtl->callEvent(H("onPad")), "pData->mp_iNumberWidgetEventProcedureCallDatas == 1");
  pCtl->callEvent(H("onAddMe"));
  EXPECT_EQ(ClUI::mp_daExclusiveAvailableWidgets.getCount(), 1);
  systemClearExclusiveWidgetList(pCtl, nullptr);
  EXPECT_EQ(ClUI::mp_daExclusiveAvailableWidgets.getCount(), 0);
}

TEST_F(SystemProcTest, NextAndPreviousSwitchStepThroughTheSwitchedChildren) {
  ASSERT_TRUE(load("Screen", R"({"root": {"name": "Screen", "children": [)" +
                                 widget("Ctl", call("onNext", "systemSwitchToNextChild", R"([{"id": "Sw"}])") + "," +
                                                   call("onPrev", "systemSwitchToPrevChild", R"([{"id": "Sw"}])") + "," +
                                                   call("onNextMissing", "systemSwitchToNextChild", R"([{"id": "Nobody"}])") + "," +
                                                   call("onPrevMissing", "systemSwitchToPrevChild", R"([{"id": "Nobody"}])")) +
                                 "," + R"({"name": "Sw", "children": [)" + widget("A", "") + "," + widget("B", "") +
                                 R"(], "switched": ["A", "B"]}]}})"));
  ClWidget* pSw = W("Sw");
  pSw->switchTo(W("A"));
  pSw->tick();
  ASSERT_EQ(pSw->getActiveSwitchedChild(), W("A"));
  // Stepping needs a tick to make the new child active. Next at the last child stays there, with
  // no wrap to the first.
  W("Ctl")->callEvent(H("onNext"));
  pSw->tick();
  EXPECT_EQ(pSw->getActiveSwitchedChild(), W("B"));
  W("Ctl")->callEvent(H("onNext"));
  pSw->tick();
  EXPECT_EQ(pSw->getActiveSwitchedChild(), W("B")) << "nothing past the end";
  W("Ctl")->callEvent(H("onPrev"));
  pSw->tick();
  EXPECT_EQ(pSw->getActiveSwitchedChild(), W("A"));
  // A switcher that does not exist is an assertion, not a call through null.
  EXPECT_KV_ASSERT(W("Ctl")->callEvent(H("onNextMissing")), "pSwitcher");
  EXPECT_KV_ASSERT(W("Ctl")->callEvent(H("onPrevMissing")), "pSwitcher");
}

TEST_F(SystemProcTest, PointerExclusivityDisplayLockAndTheSavedPad) {
  loadScreen(widget("Ctl", call("onExcl", "systemSetWidgetAsPointerExclusive", R"([{"id": "Ctl"}])") + "," +
                               call("onExclMissing", "systemSetWidgetAsPointerExclusive", R"([{"id": "Nobody"}])") +
                               "," + call("onShow", "systemSetPointerDisplay", "[1]") + "," +
                               call("onHide", "systemSetPointerDisplay", "[-2]") + "," +
                               call("onPad", "systemSaveWhichLogicalPadIntoGlobalVariable", R"(["whichPad"])")));
  ClWidget* pCtl = W("Ctl");
  pCtl->callEvent(H("onExcl"));
  EXPECT_EQ(ClUI::mp_pPointerExclusiveWidget, pCtl);
  systemRemovePointerExclusivity(pCtl, nullptr);
  EXPECT_EQ(ClUI::mp_pPointerExclusiveWidget, nullptr);
  // An unknown widget asserts on "pNewRoot" here rather than on a name like "pWidget".
  EXPECT_KV_ASSERT(pCtl->callEvent(H("onExclMissing")), "pNewRoot");

  // 1 shows the pointer, and the negative value -2 hides it.
  pCtl->callEvent(H("onShow"));
  EXPECT_TRUE(ClPointerTracker::isPointerShown());
  pCtl->callEvent(H("onHide"));
  EXPECT_FALSE(ClPointerTracker::isPointerShown());

  // The current logical pad is stored as an int on the root widget, under the name given as the
  // parameter.
  ClUI::mp_uiCurrentLogicalPad = 2;
  pCtl->callEvent(H("onPad"));
  EXPECT_EQ(ClUI::getRootWidget()->getInt("whichPad"), 2);

  // Locked, the pointer stays while the input moves; the movement is kept for whoever reads it.
  f32* pInputs = ClInputHWtoKv::mp_aPadStates[0].mp_afInputs;
  // Puts pointer 0 at (0.25, 0.5) and ticks, so the tracker holds that position before the lock
  // saves it.
  pInputs[E_PAD_INPUT_POINTER_PRESENT] = 1.0f;
  pInputs[E_PAD_INPUT_POINTER_X] = 0.25f;
  pInputs[E_PAD_INPUT_POINTER_Y] = 0.5f;
  ClPointerTracker::tick();
  // Seeded with 9 to show that locking clears any earlier movement.
  ClPointerTracker::m_afLockedMovement[0] = 9.0f;
  systemLockPointer(pCtl, nullptr);
  EXPECT_EQ(ClPointerTracker::m_afSavedPosition[0], 0.25f);
  EXPECT_EQ(ClPointerTracker::m_afSavedPosition[1], 0.5f);
  EXPECT_EQ(ClPointerTracker::m_afLockedMovement[0], 0.0f);
  // Locked, the position stays at 0.25 while the movement gathers 0.375 - 0.25 = 0.125.
  pInputs[E_PAD_INPUT_POINTER_X] = 0.375f;
  ClPointerTracker::tick();
  EXPECT_EQ(ClPointerTracker::m_afPosition[0], 0.25f);
  EXPECT_EQ(ClPointerTracker::m_afLockedMovement[0], 0.125f);
  // After unlocking, the first tick reports 0.375 even though the input reads 0.5.
  systemUnlockPointer(pCtl, nullptr);
  pInputs[E_PAD_INPUT_POINTER_X] = 0.5f;
  ClPointerTracker::tick();
  EXPECT_EQ(ClPointerTracker::m_afPosition[0], 0.375f);

  // An emptied hit list reports every detector under the pointer as entered again.
  holdPointerHit();
  // Clears the hit list that holdPointerHit filled.
  systemResetPointerFocus(pCtl, nullptr);
  EXPECT_EQ(ClPointerTracker::getNumCurrentHits(), 0u);
}

// The position is canvas units rounded to whole pixels, given to the input layer as pixels of pointer 0, and the
// tracker follows in screen fractions on its next tick.
TEST_F(SystemProcTest, MovePointerPlacesThePointerInCanvasUnitsOfTheWidgetsCanvas) {
  // "HALF": scale 1.5 (324 / 216), placed at (100, 60) on the screen.
  Cl2d::createCanvas("HALF", gc_ui2D_ALIGN_TOP_LEFT, 216.0f, 324.0f, 100.0f, 60.0f, 400.0f, 300.0f,
                     gc_ui2D_ALIGN_TOP_LEFT);
  loadScreen(widget("OnFull", R"("canvas": {"id": "FULL"},)" + call("onClick", "systemMovePointer", "[10, 7]")) +
             "," + widget("OnHalf", R"("canvas": {"id": "HALF"},)" + call("onClick", "systemMovePointer", "[3, 5]")) +
             "," + widget("NoCanvas", call("onClick", "systemMovePointer", "[1, 1]")) + "," +
             widget("OneParam", R"("canvas": {"id": "FULL"},)" + call("onClick", "systemMovePointer", "[1]")));
  // The procedure writes to whatever g_pInputHWToKv points at, so a platform layer is put there
  // and the saved pointer is restored at the end.
  ClInputHWtoKvPlatform layer;
  ClInputHWtoKv* pSaved = g_pInputHWToKv;
  g_pInputHWToKv = &layer;
  // Worked positions. On "FULL", (10, 7) × 2 gives (20, 14). On "HALF", 3 × 1.5 = 4.5 rounds to 5,
  // plus the x offset of 100, gives 105; 5 × 1.5 = 7.5 rounds to 8, plus 60, gives 68.
  struct SCase {
    const char* pWidget;
    f32 fPixelX, fPixelY;
  };
  // 3 x 1.5 = 4.5 rounds up to 5; 5 x 1.5 = 7.5 to 8.
  const SCase aCases[] = {{"OnFull", 20.0f, 14.0f}, {"OnHalf", 105.0f, 68.0f}};
  f32* pInputs = ClInputHWtoKv::mp_aPadStates[0].mp_afInputs;
  pInputs[E_PAD_INPUT_POINTER_PRESENT] = 1.0f;
  for (const SCase& c : aCases) {
    click(c.pWidget);
    EXPECT_EQ(ClInputHWtoKv::mp_aPointerPositions[0].x, c.fPixelX) << c.pWidget;
    EXPECT_EQ(ClInputHWtoKv::mp_aPointerPositions[0].y, c.fPixelY) << c.pWidget;
    ClPointerTracker::tick();
    // The tracker divides by the screen size: 20 / 640 = 0.03125, and 14 / 432 for y.
    EXPECT_FLOAT_EQ(ClPointerTracker::m_afPosition[0], c.fPixelX / 640.0f) << c.pWidget;
    EXPECT_FLOAT_EQ(ClPointerTracker::m_afPosition[1], c.fPixelY / 432.0f) << c.pWidget;
  }
  // A widget with no canvas fails the canvas lookup fatally. A single parameter asserts instead.
  EXPECT_KV_FATAL(click("NoCanvas"), "Dictionary item not found");
  EXPECT_KV_ASSERT(click("OneParam"), "pData->mp_iNumberWidgetEventProcedureCallDatas == 2");
  g_pInputHWToKv = pSaved;
}

TEST_F(SystemProcTest, TheBuildNumberTextGoesToTheNamedWidgetWhenItExists) {
  loadScreen(widget("Ctl", call("onA", "systemSetBuildNumberText", R"([{"id": "Label"}])") + "," +
                               call("onB", "systemSetBuildNumberText", R"([{"id": "Nobody"}])")) +
             "," + widget("Label", ""));
  // An unknown label is skipped without an assertion and leaves no "dynamicText" anywhere, unlike
  // the other procedures that take a named widget.
  W("Ctl")->callEvent(H("onB"));
  EXPECT_EQ(W("Label")->findProperty(H("dynamicText")), nullptr);
  W("Ctl")->callEvent(H("onA"));
  EXPECT_STREQ(W("Label")->getString("dynamicText"), "v1.0.4.534 [Steam]");
  // Called with no call data at all, it asserts.
  EXPECT_KV_ASSERT(systemSetBuildNumberText(W("Ctl"), nullptr), "pData");
}

}  // namespace

namespace {

// Keeping focus still records the screen in the history; focus then follows the switched child on request.
TEST_F(SystemProcTest, SwitchKeepFocusPushesHistoryWithoutFocusingAndFocusCanFollowTheSwitchedChild) {
  ASSERT_TRUE(load("Screen", R"({"root": {"name": "Screen", "children": [)" +
                                 widget("Ctl", call("onClick", "systemSwitchKeepFocus", R"([{"id": "Sw"}, {"id": "B"}])")) +
                                 "," + R"({"name": "Sw", "children": [)" + widget("A", "") + "," + widget("B", "") +
                                 R"(], "switched": ["A", "B"]}]}})"));
  ClWidget* pSw = W("Sw");
  pSw->switchTo(W("A"));
  pSw->tick();
  // Focus is put on "Ctl" first, so the check can show that the switch leaves it there.
  ClUI::setFocus(W("Ctl"), gc_uiANY_PAD);
  click("Ctl");
  pSw->tick();
  EXPECT_EQ(pSw->getActiveSwitchedChild(), W("B"));
  EXPECT_EQ(ClUI::getSwitchHistory(0), W("B"));
  EXPECT_EQ(ClUI::getFocusedWidget(gc_uiANY_PAD), W("Ctl"));
  // Called on the switcher, this moves focus to its active switched child, B.
  systemSetFocusToSwitchedChild(pSw, nullptr);
  EXPECT_EQ(ClUI::getFocusedWidget(gc_uiANY_PAD), W("B"));
}

}  // namespace
