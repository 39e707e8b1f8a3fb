// The player's record, lifecycle, state machine, lanes, damage and drawing.
#include "Code/Objects/ClEntityPlayer.h"

#include "Code/Objects/GAMEGoreFx.h"

#include <cmath>
#include <cstdio>

#include "Code/Objects/ClEntityEnemy.h"
#include "Code/Objects/GAMEGoreFx.h"
#include "Code/Objects/GAMEGoreRecords.h"
#include "Code/Objects/GAMEWorldDraw.h"
#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/Animation/ClFlipBook.h"
#include "Corvane/Animation/ClFlipBookMgr.h"
#include "Corvane/Data/ClDScriptData2.h"
#include "Corvane/GameModes/ClGameStateMgr.h"
#include "Corvane/Graphics/ClAtlasMgr.h"
#include "Corvane/Input/ClInputManager.h"
#include "Corvane/Input/ClRumbleMgr.h"
#include "Corvane/Math/KvRandom.h"
#include "Corvane/System/ClClock.h"
#include "Corvane/System/KvDebug.h"

// One-shot flag read by stepState: while it is nonzero, the next stepState call clears it and
// returns without running any state handler.
i32 g_bSkipStateStep = 0;

namespace {

// Forward speed in world units per second, used for running and, negated, for the knock-back while
// hit.
constexpr f32 gc_fRUN_SPEED = 100.0f;
// Vertical speed in units per second at which moveLanes eases the player's y toward the chosen
// lane's line.
constexpr f32 gc_fLANE_SPEED = 400.0f;
// Seconds the player stays unhittable after losing a hit point; update restores m_bHittable once
// m_fGraceTime drops below zero.
constexpr f32 gc_fDAMAGE_GRACE = 1.5f;

bool isSurvivor() { return GameTypes::isSurvivor(g_iGameType); }

// True while results are shown, the level is won or the screen fades out; loseHitPoint then
// refuses damage and drawTargetMarker draws nothing.
bool levelEnding() { return g_bResultsShown != 0 || g_bLevelWon != 0 || g_bFadeOut != 0; }

// The flip book animator of an animation object's current animators, through which playing state
// and frame index are read.
const ClFlipBookAnimator& animator(const ClTexAnimObj& anim) { return anim.mp_curAnimators.mp_flipBookAnimator; }

}  // namespace

ClEntityPlayer::ClEntityPlayer() { m_eKind = E_ENTITY_KIND_PLAYER; }

ClEntityPlayer::~ClEntityPlayer() = default;

void ClEntityPlayer::initialize(f32, f32, f32, f32, i32, i32, i32) {
  KV_FATALF("Port this code to the Win32 (NOW!!!) -> [%s] in [%s], Line [%d]!", "ClEntityPlayer::initialize",
            __FILE__, __LINE__);
}

// States at or past E_PLAYER_STATE_BOLT in the enum's order advance on the system clock, all
// earlier ones on the gameplay clock, so the handlers' movement follows whichever clock suits
// their state.
f32 ClEntityPlayer::stateDeltaTime() const {
  const u32 uiClock = m_eState >= E_PLAYER_STATE_BOLT ? gc_uiCLOCK_SYSTEM : gc_uiCLOCK_GAMEPLAY;
  return ClClock::m_aClockFrames[uiClock].m_fFrameTime;
}

// Looks up the child named by m_strAnimSet in the player script, then its pKey entry, which must
// be a string or hash id naming a flip book; that book is played on the main animation from frame
// 0 in iMode. The script must be loaded and the set and key must exist.
void ClEntityPlayer::playMove(const char* pKey, i32 iMode) {
  KV_ASSERT_MSG(g_pEntityPlayerScript != nullptr, "EntityPlayer script not loaded");
  const ClDScriptData2* pValue = g_pEntityPlayerScript->getChild(m_strAnimSet.getCStr())->getChild(pKey);
  KV_ASSERT_MSG(pValue->getType() == E_DSVT_STRING || pValue->getType() == E_DSVT_HASH_ID,
                "mp_eValueType == E_DSVT_STRING || mp_eValueType == E_DSVT_HASH_ID");
  m_mainAnim.playFlipBook(ClFlipBookMgr::getFlipBook(pValue->getString()), iMode, 0, 0.0f);
}

// Restores a fresh life: lane 1 of 0..2, three hit points (or the carried g_iPlayerHealth in
// survivor), no weapon, and all per-level flags; the four position components are copied from
// pPosition and then y is snapped onto lane 1's line.
void ClEntityPlayer::reset(const f32* pPosition, i32) {
  m_eKind = E_ENTITY_KIND_PLAYER;
  m_bGone = 0;
  m_iLane = 1;
  m_bStar = 0;
  m_fHitRadiusSq = gc_fENTITY_HIT_RADIUS_SQ;
  m_bHittable = 1;
  m_fGraceTime = 0.0f;
  m_iHitPoints = 3;
  m_bReplaced = 0;
  m_iHitAllFrames = 0;
  m_fStateTime = 0.0f;
  for (i32 i = 0; i < 4; ++i) {
    m_vPosition[i] = pPosition[i];
  }
  m_vPosition[1] = KvLaneLine(1);
  if (isSurvivor()) {
    m_iHitPoints = g_iPlayerHealth;
  }
  m_eWeapon = E_PLAYER_WEAPON_NONE;
  m_fWeaponLeft = 0.0f;
  setWeaponRow(E_PLAYER_WEAPON_NONE);
  m_iSledgehammerKills = 0;
  if (m_eState == E_PLAYER_STATE_RUNNING) {
    setRunningOrDeath();
  }
  // In survivor the carried weapon kind is taken again; for example a drain of 2.0 per second with
  // 3.0 carried gives 5 * 2 + 3 = 13, and with nothing carried the charge set by the take call is
  // the base.
  if (isSurvivor()) {
    if (g_iCarriedWeaponKind == E_PLAYER_WEAPON_AXE) {
      takeAxe(0);
    } else if (g_iCarriedWeaponKind == E_PLAYER_WEAPON_MACHETE) {
      takeMachete(0);
    } else if (g_iCarriedWeaponKind == E_PLAYER_WEAPON_SLEDGEHAMMER) {
      takeSledgehammer(0);
    }
    // Five seconds' worth of extra charge on top of what the wave carried over.
    m_fWeaponLeft = 5.0f * m_fWeaponDrain + (g_fCarriedWeaponTime > 0.0f ? g_fCarriedWeaponTime : m_fWeaponLeft);
  }
  m_bUpperBody = 0;
  m_fFireTimer = 0.0f;
  setRunningOrDeath();
  releaseChainsawSound();
  // These flags start at 1 each life and are cleared by the events they track: a hit in
  // takeDamage, a lane change in moveLanes, the target marker option in update.
  m_bNotHitThisLevel = 1;
  m_bNoKillThisLevel = 1;
  m_bNoLaneChangeThisLevel = 1;
  m_bNoTargetMarkerThisLevel = 1;
  m_iSledgehammerKills = 0;
  m_iProjectileKills = 0;
  m_iSpecialKills = 0;
}

// A replaced player does nothing. The state step runs first so the published distance and the
// animations reflect this frame's move; grace, hit-all frames, weapon drain, upper body and
// chainsaw sound follow.
void ClEntityPlayer::update() {
  if (m_bReplaced != 0) {
    return;
  }
  stepState();
  g_iPlayerDistance = static_cast<i32>(m_vPosition[0]);
  m_mainAnim.update(gc_uiCLOCK_GAMEPLAY);
  m_effectAnim.update(gc_uiCLOCK_GAMEPLAY);
  const f32 dt = ClClock::m_aClockFrames[gc_uiCLOCK_GAMEPLAY].m_fFrameTime;
  m_fGraceTime -= dt;
  // Hittability comes back only when grace has run out and the player still has hit points, so a
  // dead player stays unhittable.
  if (m_fGraceTime < 0.0f && m_iHitPoints > 0 && m_bHittable == 0) {
    m_iSpecialKills = 0;
    m_bHittable = 1;
  }
  // The counter is decremented every frame and may go negative; a value of 3 set elsewhere gives
  // hitAllEnemies on the next two frames.
  --m_iHitAllFrames;
  if (m_iHitAllFrames > 0) {
    hitAllEnemies();
  }
  // Weapon charge drains in every state outside the chainsaw to T-shirt cannon range.
  if (m_eWeapon != E_PLAYER_WEAPON_NONE &&
      (m_eState < E_PLAYER_STATE_CHAINSAW || m_eState > E_PLAYER_STATE_TSHIRT_CANNON)) {
    drainWeapon();
  }
  if (m_bUpperBody != 0) {
    m_upperBody.update(gc_uiCLOCK_GAMEPLAY);
  }
  updateChainsawSound();
  if (WorldServices::get().targetMarkerOption()) {
    m_bNoTargetMarkerThisLevel = 0;
  }
}

// Dispatches on m_eState; the four punch states share updatePunch, told apart by a character and a
// flag. An unlisted state is fatal.
void ClEntityPlayer::stepState() {
  if (g_bSkipStateStep != 0) {
    g_bSkipStateStep = 0;
    return;
  }
  switch (m_eState) {
    case E_PLAYER_STATE_RUNNING: handleRunning(); break;
    case E_PLAYER_STATE_HIGH_PUNCH: updatePunch('H', 0); break;
    case E_PLAYER_STATE_LOW_PUNCH: updatePunch('L', 0); break;
    case E_PLAYER_STATE_UPPERCUT: updatePunch('U', 0); break;
    case E_PLAYER_STATE_HIT: handleHit(); break;
    case E_PLAYER_STATE_CHAINSAW: updateChainsaw(); break;
    case E_PLAYER_STATE_CROSSBOW: updateCrossbow(); break;
    case E_PLAYER_STATE_TSHIRT_CANNON: updateTShirtCannon(); break;
    case E_PLAYER_STATE_LEFT_PUNCH: updatePunch('C', 1); break;
    case E_PLAYER_STATE_DEATH: handleDeath(); break;
    case E_PLAYER_STATE_BOLT: updateBolt(); break;
    case E_PLAYER_STATE_NINJA: updateNinja(); break;
    case E_PLAYER_STATE_DRAGON: updateDragon(); break;
    case E_PLAYER_STATE_LEVEL_END: handleLevelEnd(); break;
    default: KV_FATALF("Unhandled player state [%d]", m_eState);
  }
}

// The player advances only on frames where no attack started; lane changes are read every frame.
void ClEntityPlayer::handleRunning() {
  if (readAttackInput() == 0) {
    m_vPosition[0] += gc_fRUN_SPEED * stateDeltaTime();
  }
  moveLanes(1);
}

// While the hit animation plays the player is pushed back and lanes keep easing without input;
// when it ends the new state's handler runs in the same frame, so no frame is spent standing
// still.
void ClEntityPlayer::handleHit() {
  if (animator(m_mainAnim).m_bPlaying != 0) {
    m_vPosition[0] -= gc_fRUN_SPEED * stateDeltaTime();
    moveLanes(0);
    return;
  }
  setRunningOrDeath();
  stepState();
}

// Slides back at 50 units per second until the death animation reaches its last frame, then stays
// put.
void ClEntityPlayer::handleDeath() {
  const ClFlipBookAnimator& body = animator(m_mainAnim);
  if (body.m_bPlaying != 0 && body.m_pFlipBook != nullptr && body.getCurrentFrameIndex() != body.getNumFrames() - 1) {
    m_vPosition[0] -= 50.0f * stateDeltaTime();
  }
}

// With no game-specific input at pad 0's mapped slot nothing counts as pressed; otherwise logical
// pad 0's action is asked.
bool ClEntityPlayer::commandJustPressed(i32 iCommand) const {
  if (ClInputManager::m_apGameSpecificInputs[ClInputManager::m_auiPadMap[0]] == nullptr) {
    return false;  // no input manager: nothing is pressed
  }
  return ClInputManager::isActionJustPressedForReader(ClInputManager::getActions(0)[iCommand]);
}

// Punches take priority in the order left, low, high, uppercut, one per frame, and only while
// input is not blocked; the super weapon and magic checks run even then. Returns 1 when a punch or
// super weapon started, else 0.
i32 ClEntityPlayer::readAttackInput() {
  if (!ClGameStateMgr::isInputBlocked()) {
    void (ClEntityPlayer::*pStart)() = nullptr;
    if (commandJustPressed(E_GAME_ACTION_LEFT_PUNCH)) {
      pStart = &ClEntityPlayer::startLeftPunch;
    } else if (commandJustPressed(E_GAME_ACTION_LOW_PUNCH)) {
      pStart = &ClEntityPlayer::startLowPunch;
    } else if (commandJustPressed(E_GAME_ACTION_HIGH_PUNCH)) {
      pStart = &ClEntityPlayer::startHighPunch;
    } else if (commandJustPressed(E_GAME_ACTION_UPPERCUT)) {
      pStart = &ClEntityPlayer::startUppercut;
    }
    if (pStart != nullptr) {
      g_bSkipStateStep = 1;
      (this->*pStart)();
      stepState();
      ClRumbleMgr::startRumble();
      return 1;
    }
  }
  // A super weapon needs a full meter; in survivor with a second or less left it is refused, and a
  // kind outside 0..2 or the weapon already running does nothing.
  if (g_fSuperMeter >= 1.0f && commandJustPressed(E_GAME_ACTION_SUPER_WEAPON)) {
    if (isSurvivor() && g_fTimeLeft <= 1.0f) {
      return 0;
    }
    static constexpr i32 s_aiStates[3] = {E_PLAYER_STATE_CHAINSAW, E_PLAYER_STATE_CROSSBOW,
                                          E_PLAYER_STATE_TSHIRT_CANNON};
    if (g_iSuperWeaponKind < 0 || g_iSuperWeaponKind > 2 || m_eState == s_aiStates[g_iSuperWeaponKind]) {
      return 0;
    }
    if (g_iSuperWeaponKind == 0) {
      startChainsaw();
    } else if (g_iSuperWeaponKind == 1) {
      startCrossbow();
    } else {
      startTShirtCannon();
    }
    stepState();
    return 1;
  }
  // Magic needs a charge; the result stays 0 even when magic starts, so the running player keeps
  // advancing that frame.
  if (g_iMagicCharges >= 1 && commandJustPressed(E_GAME_ACTION_MAGIC)) {
    if (!(isSurvivor() && g_fTimeLeft <= 1.0f)) {
      startMagic();
    }
  }
  return 0;
}

// Lane 0 is reached by the up action and lane 2 by down, both clamped. y moves toward the lane
// line by 400 units per second of gameplay time without overshoot: at 60 frames per second about
// 6.67 units per frame.
void ClEntityPlayer::moveLanes(i32 bAllowInput) {
  if (bAllowInput != 0 && !ClGameStateMgr::isInputBlocked()) {
    if (commandJustPressed(E_GAME_ACTION_LANE_UP)) {
      m_iLane = m_iLane > 0 ? m_iLane - 1 : 0;
      m_bNoLaneChangeThisLevel = 0;
    } else if (commandJustPressed(E_GAME_ACTION_LANE_DOWN)) {
      m_iLane = m_iLane < 2 ? m_iLane + 1 : 2;
      m_bNoLaneChangeThisLevel = 0;
    }
  }
  const f32 fTarget = KvLaneLine(m_iLane);
  const f32 fStep = gc_fLANE_SPEED * ClClock::m_aClockFrames[gc_uiCLOCK_GAMEPLAY].m_fFrameTime;
  if (m_vPosition[1] < fTarget) {
    m_vPosition[1] = std::fmin(m_vPosition[1] + fStep, fTarget);
  } else if (m_vPosition[1] > fTarget) {
    m_vPosition[1] = std::fmax(m_vPosition[1] - fStep, fTarget);
  }
}

// On leaving a super weapon state, a held weapon pickup resumes its loop, otherwise the power-up
// stinger stops; the chainsaw also starts its end timer. The new state is running with a looping
// animation while hit points remain, otherwise death played once with grace cleared.
void ClEntityPlayer::setRunningOrDeath() {
  ClWorldServices& services = WorldServices::get();
  if (m_eState >= E_PLAYER_STATE_CHAINSAW && m_eState <= E_PLAYER_STATE_TSHIRT_CANNON) {
    if (m_eWeapon != E_PLAYER_WEAPON_NONE) {
      services.playSuperWeaponLoop();
    } else {
      services.stopPowerUpStinger();
    }
  }
  if (m_eState == E_PLAYER_STATE_CHAINSAW) {
    startChainsawEndTimer();
  }
  if (m_eWeapon != E_PLAYER_WEAPON_NONE && isSurvivor() && g_fTimeLeft < 0.0f) {
    services.stopSuperWeaponLoop();
  }
  if (m_iHitPoints > 0) {
    playMove("Running", E_FLIPBOOK_MODE_LOOP);
    m_eState = E_PLAYER_STATE_RUNNING;
    m_bUpperBody = 0;
  } else {
    playMove("Death", E_FLIPBOOK_MODE_ONCE);
    m_eState = E_PLAYER_STATE_DEATH;
    m_fGraceTime = 0.0f;
  }
}

// Plays the death cue and animation once and zeroes grace, so the body no longer blinks.
void ClEntityPlayer::die() {
  WorldServices::get().playCue(KvStrHash("PlayerDeath"));
  playMove("Death", E_FLIPBOOK_MODE_ONCE);
  m_eState = E_PLAYER_STATE_DEATH;
  m_fGraceTime = 0.0f;
}

// Refused while the level ends or the player is already dead. The global health and m_iHitPoints
// drop together so survivor's carried health follows, a 1.5 s grace starts, and blood spawns at x
// and y plus height.
bool ClEntityPlayer::loseHitPoint(i32 bHeavyBlood) {
  if (levelEnding() || m_iHitPoints <= 0) {
    return false;
  }
  --g_iPlayerHealth;
  --m_iHitPoints;
  m_bHittable = 0;
  m_fGraceTime = gc_fDAMAGE_GRACE;
  spawnBloodSplatter(m_vPosition[0], m_vPosition[1] + m_vPosition[2], bHeavyBlood);
  return true;
}

// The hit reaction: the state becomes HIT before the death check, which overrides it with DEATH on
// the last point. The kill streak resets in both cases.
void ClEntityPlayer::takeDamage() {
  if (!loseHitPoint(0)) {
    return;
  }
  m_bNotHitThisLevel = 0;
  m_eState = E_PLAYER_STATE_HIT;
  if (m_iHitPoints == 0) {
    die();
  } else {
    playMove("Hit", E_FLIPBOOK_MODE_ONCE);
    WorldServices::get().playVoiceOver(0);
    if (g_fMultiplier > 1.0f) {
      WorldServices::get().playCue(KvStrHash("MultiplierDown"));
    }
  }
  g_iKillStreak = 0;
}

// Loses a point with heavy blood but leaves the current state and animation alone unless this was
// the last point.
void ClEntityPlayer::takeDamageNoReaction() {
  if (!loseHitPoint(1)) {
    return;
  }
  if (m_iHitPoints == 0) {
    die();
  } else if (g_fMultiplier > 1.0f) {
    WorldServices::get().playCue(KvStrHash("MultiplierDown"));
  }
  g_iKillStreak = 0;
}

void ClEntityPlayer::spawnBloodSplatter(f32 fX, f32 fY, i32 bHeavy) {
  GoreFx::spawnBloodSplatter(fX, fY, bHeavy != 0);
}

// Stops the super weapon sounds as setRunningOrDeath would, then enters the level-end state with
// its timer at 0 and the upper body hidden.
void ClEntityPlayer::startLevelEndRun() {
  if (m_eState >= E_PLAYER_STATE_CHAINSAW && m_eState <= E_PLAYER_STATE_TSHIRT_CANNON) {
    WorldServices::get().stopPowerUpStinger();
  } else if (m_eWeapon != E_PLAYER_WEAPON_NONE) {
    WorldServices::get().stopSuperWeaponLoop();
  }
  if (m_eState == E_PLAYER_STATE_CHAINSAW) {
    startChainsawEndTimer();
  }
  m_iSpecialKills = 0;
  m_eState = E_PLAYER_STATE_LEVEL_END;
  m_fStateTime = 0.0f;
  m_bUpperBody = 0;
}

// The first call starts the running animation. For the first 0.1 s the player dashes 90 units (900
// units per second), and on crossing 0.1 s switches to BoltMaxPose; the animation is stepped on
// the system clock for up to 5 s. Grace is refreshed every frame so nothing can hit the player.
void ClEntityPlayer::handleLevelEnd() {
  const f32 dt = stateDeltaTime();
  if (m_fStateTime <= 0.0f) {
    playMove("Running", E_FLIPBOOK_MODE_ONCE);
  }
  m_bHittable = 0;
  m_fGraceTime = 1.6f;
  if (m_fStateTime < 0.1f) {
    m_vPosition[0] += dt * 90.0f / 0.1f;
    m_mainAnim.update(gc_uiCLOCK_SYSTEM);
    if (m_fStateTime + dt >= 0.1f) {
      m_mainAnim.playFlipBook(ClFlipBookMgr::getFlipBook("BoltMaxPose"), E_FLIPBOOK_MODE_ONCE, 0, 0.0f);
    }
  } else if (m_fStateTime < 5.0f) {
    m_mainAnim.update(gc_uiCLOCK_SYSTEM);
  }
  m_fStateTime += dt;
}

// With the super meter between 0 and 0.4 the player flickers, hidden on odd tenths of gameplay
// time. Outside the BOLT to DRAGON range, grace blinks it: 1.5 s gives 11.25, fraction 0.25,
// hidden; each cycle lasts 1/7.5 s.
void ClEntityPlayer::draw(u32 uiOrderIndex) {
  if (g_fSuperMeter > 0.0f && g_fSuperMeter < 0.4f &&
      (static_cast<i64>(ClClock::m_aClockFrames[gc_uiCLOCK_GAMEPLAY].m_dTotalTime * 10.0) & 1) != 0) {
    return;
  }
  if (m_bReplaced != 0 || (m_eState == E_PLAYER_STATE_NINJA && m_fStateTime >= 0.9f)) {
    return;
  }
  const bool bSpecial = m_eState >= E_PLAYER_STATE_BOLT && m_eState <= E_PLAYER_STATE_DRAGON;
  if (m_fGraceTime > 0.0f && !bSpecial) {
    const f32 fBlink = m_fGraceTime * 7.5f;
    if (fBlink - std::floor(fBlink) < 0.5f) {
      return;
    }
  }
  drawTargetMarker(uiOrderIndex);
  // Set before ClEntity::draw and drawUpperBody, which read it to pick the star shader while a
  // super weapon runs.
  m_bStar = (m_eState >= E_PLAYER_STATE_CHAINSAW && m_eState <= E_PLAYER_STATE_TSHIRT_CANNON) ? 1 : 0;
  ClEntity::draw(uiOrderIndex);
  if (m_bUpperBody != 0) {
    drawUpperBody(uiOrderIndex);
  }
  drawShadow(2);
}

// Drawn at the player's reach ahead and 27 units off the lane line, at half scale. The icon index
// falls back to 0 outside 0..3. Depth example: order 3 and y 40 give 0.3 + 60 - 1 = 59.3.
void ClEntityPlayer::drawTargetMarker(u32 uiOrderIndex) {
  if (levelEnding() || m_bUpperBody != 0 || !WorldServices::get().targetMarkerOption()) {
    return;
  }
  switch (m_eState) {
    case E_PLAYER_STATE_CHAINSAW:
    case E_PLAYER_STATE_DEATH:
    case E_PLAYER_STATE_BOLT:
    case E_PLAYER_STATE_NINJA:
    case E_PLAYER_STATE_DRAGON:
      return;
    default:
      break;
  }
  static const char* const s_apIcons[4] = {"PlayerTarget_216", "PlayerTargetSledgehammer_216",
                                           "PlayerTargetMachete_216", "PlayerTargetChainsaw_216"};
  const i32 iIcon = m_eTargetIcon >= 0 && m_eTargetIcon <= 3 ? m_eTargetIcon : 0;
  const SAtlasEntry* pEntry = ClAtlasMgr::getAtlasEntry("TexturesGameAtlas", KvStrHash(s_apIcons[iIcon]));
  if (pEntry == nullptr) {
    return;  // the atlas reports its own missing images
  }
  SWorldQuad quad;
  quad.mp_pEntry = pEntry;
  quad.m_vPosition = {WorldDraw::snap(m_vPosition[0] + m_fReach), WorldDraw::snap(m_vPosition[1] - 27.0f)};
  quad.m_vPivot = {pEntry->mp_pAtlasTexInfo->mp_fWidth * 0.5f, pEntry->mp_pAtlasTexInfo->mp_fHeight * 0.5f};
  quad.m_fScale = 0.5f;
  quad.m_uiColor = 0x7FFFFFFF;
  quad.m_uiShaderHash = KvStrHash("system_blend_premult");
  quad.m_fDepth = static_cast<f32>(uiOrderIndex) * 0.1f + (100.0f - m_vPosition[1]) - 1.0f;
  WorldDraw::submit(quad);
}

// Uses the upper body's current frame image and anchor at the player's position plus height, with
// a depth offset of -2 against the marker's -1.
void ClEntityPlayer::drawUpperBody(u32 uiOrderIndex) {
  if (animator(m_upperBody).getFlipBook() == nullptr) {
    return;
  }
  const SFlipBookFrame* pFrame = m_upperBody.getCurFrame();
  SWorldQuad quad;
  quad.mp_pEntry = pFrame->mp_pImage;
  quad.m_vPosition = {WorldDraw::snap(m_vPosition[0]), WorldDraw::snap(m_vPosition[1] + m_vPosition[2])};
  quad.m_vPivot = {pFrame->mp_fAnchorX, pFrame->mp_fAnchorY};
  quad.m_uiShaderHash = KvStrHash(m_bStar != 0 ? "vosk_star_world" : "system_blend_premult");
  quad.m_fDepth = static_cast<f32>(uiOrderIndex) * 0.1f + (100.0f - m_vPosition[1]) - 2.0f;
  WorldDraw::submit(quad);
}

// Queued plays of the upper body are deleted through deleteQueuedPlay. Magic effects are released
// only when the player is in one of the BOLT to DRAGON states.
void ClEntityPlayer::clear() {
  ClEntity::clear();
  m_upperBody.mp_queuedPlays.removeAll(&ClTexAnimObj::deleteQueuedPlay);
  m_strAnimSet = "";
  releaseChainsawSound();
  if (m_eState >= E_PLAYER_STATE_BOLT && m_eState <= E_PLAYER_STATE_DRAGON) {
    releaseMagicEffects();
  }
}
