/*
 * Provides the button widget procedures: loading, fading in and out by alpha, focus looks,
 * switching on click, disabling, and a repeat event while the button is held. A button has four
 * looks, off, on, rollover and rollover on, each a set of five property names. The "isOn" integer
 * picks between the plain and the "on" variants, and applying a look copies its image, shader and
 * text shader names into the widget's current-value properties. Colours run on two animators,
 * index 0 for the image and index 1 for the text, and KvSetColorAtOnce and KvRetargetColor either
 * snap them or redirect a running fade. A timed fade clears the click and back input bits and sets
 * "transitionTimer", which the system timer procedure counts down before ORing the saved input
 * mask back in.
 */
#include "Corvane/UI/COMMONUIFunctions_Widget_Buttons.h"

#include "Corvane/ADT/KvStrHash.h"
#include "Corvane/System/ClClock.h"
#include "Corvane/System/KvDebug.h"
#include "Corvane/UI/COMMONUIFunctions_System.h"
#include "Corvane/UI/COMMONUIFunctions_Widget_Images.h"
#include "Corvane/UI/COMMONUIFunctions_Widget_Windows.h"
#include "Corvane/UI/ClUI.h"
#include "Corvane/UI/ClUIEventSystemFunctions.h"
#include "Corvane/UI/ClWidget.h"
#include "Corvane/UI/KvUIPropertyNames.h"

namespace {

// The properties of one look.
struct SButtonLook {
  SWidgetPropertyName mp_texture;
  SWidgetPropertyName mp_textureShader;
  SWidgetPropertyName mp_textShader;
  SWidgetPropertyName mp_textureColor;
  SWidgetPropertyName mp_textColor;
};

SButtonLook makeLook(const char* pTexture, const char* pTextureShader, const char* pTextShader,
                     const char* pTextureColor, const char* pTextColor) {
  return {SWidgetPropertyName(pTexture), SWidgetPropertyName(pTextureShader), SWidgetPropertyName(pTextShader),
          SWidgetPropertyName(pTextureColor), SWidgetPropertyName(pTextColor)};
}

const SButtonLook gc_LOOK_OFF = makeLook("textureName_off", "textureShader_off", "textShader_off",
                                         "textureColor_off", "textColor_off");
const SButtonLook gc_LOOK_ON =
    makeLook("textureName_on", "textureShader_on", "textShader_on", "textureColor_on", "textColor_on");
const SButtonLook gc_LOOK_ROLLOVER = makeLook("textureName_rollover", "textureShader_rollover",
                                              "textShader_rollover", "textureColor_rollover", "textColor_rollover");
const SButtonLook gc_LOOK_ROLLOVER_ON =
    makeLook("textureName_rollover_on", "textureShader_rollover_on", "textShader_rollover_on",
             "textureColor_rollover_on", "textColor_rollover_on");

const SWidgetPropertyName gc_IS_ON("isOn");
const SWidgetPropertyName gc_TEXTURE_LAYER("textureLayer");
const SWidgetPropertyName gc_TEXTURE_LAYER_ROLLOVER("textureLayer_rollover");
const SWidgetPropertyName gc_TEXT_LAYER_ROLLOVER("textLayer_rollover");
const SWidgetPropertyName gc_TEXTURE_COLOR_DISABLED("textureColor_disabled");
const SWidgetPropertyName gc_TEXT_COLOR_DISABLED("textColor_disabled");
const SWidgetPropertyName gc_TRANSITION_IN_TIME("buttonTransitionInTime");
const SWidgetPropertyName gc_TRANSITION_OUT_TIME("buttonTransitionOutTime");
const SWidgetPropertyName gc_ROLLOVER_IN_TIME("buttonRolloverInTime");
const SWidgetPropertyName gc_ROLLOVER_OUT_TIME("buttonRolloverOutTime");
const SWidgetPropertyName gc_TIME_UNTIL_FIRST_HELD("timeUntilFirstHeldEvent");
const SWidgetPropertyName gc_TIME_UNTIL_NEXT_HELD("timeUntilNextHeldEvents");
const SWidgetPropertyName gc_TIME_UNTIL_HELD_EVENT("TimeUntilButtonHeldEvent");
const SWidgetPropertyName gc_BUTTON_HELD("ButtonHeld");
// Event fired by systemButtonTickHeldEvent each time the held delay runs out.
const u32 gc_uiON_HELD_BUTTON_EVENT = KvStrHash("onHeldButtonEvent");

// The alpha byte of a D3DCOLOR, and the rest.
constexpr u32 gc_uiRGB_MASK = 0x00FFFFFFu;
// A click may switch once the timer has counted this far below zero after the fade in.
constexpr f32 gc_fCLICK_SWITCH_SETTLE = -0.5f;

// Animator 0 tints the image and animator 1 the text, throughout this file.
ClAnimator<ClColor>& imageColor(ClWidget* pWidget) { return pWidget->mp_aColorAnimators[0]; }
ClAnimator<ClColor>& textColor(ClWidget* pWidget) { return pWidget->mp_aColorAnimators[1]; }

u32 colorOf(const ClWidget* pWidget, const SWidgetPropertyName& name) {
  // Colour properties are stored as ints and read back as 32-bit ARGB values.
  return static_cast<u32>(pWidget->getInt(name));
}

const SButtonLook& normalLook(const ClWidget* pWidget) {
  // A non-zero "isOn" picks the on look; a missing or zero value picks the off look.
  return pWidget->getInt(gc_IS_ON) != 0 ? gc_LOOK_ON : gc_LOOK_OFF;
}

const SButtonLook& rolloverLook(const ClWidget* pWidget) {
  return pWidget->getInt(gc_IS_ON) != 0 ? gc_LOOK_ROLLOVER_ON : gc_LOOK_ROLLOVER;
}

// The look's image and shader become current when it names an image; bTextureFirst gives the order of the writes.
bool applyImagePart(ClWidget* pWidget, const SButtonLook& look, bool bTextureFirst) {
  // A look without a texture name leaves the current image and shader alone, and the false result
  // tells callers to skip the image colour too.
  if (!pWidget->hasString(look.mp_texture)) {
    return false;
  }
  const char* pTexture = pWidget->getString(look.mp_texture);
  if (bTextureFirst) {
    pWidget->setString(gc_CUR_TEXTURE.mp_uiHash, pTexture);
  }
  pWidget->setString(gc_CUR_SHADER.mp_uiHash, pWidget->getString(look.mp_textureShader));
  if (!bTextureFirst) {
    pWidget->setString(gc_CUR_TEXTURE.mp_uiHash, pTexture);
  }
  return true;
}

void applyTextPart(ClWidget* pWidget, const SButtonLook& look) {
  pWidget->setString(gc_CUR_TEXT_SHADER.mp_uiHash, pWidget->getString(look.mp_textShader));
}

// A linear once-play over fDuration seconds, from the colour shown now or from uiStartColor.
void fadeColor(ClAnimator<ClColor>& animator, u32 uiStartColor, u32 uiEndColor, f32 fDuration, bool bFromCurrent) {
  // Zero-initialised so fields not set here, such as the head start, stay at 0.
  SAnimatorParams request{};
  request.mp_iKind = gc_iANIM_PLAY_ONCE;
  request.mp_iMethod = gc_iANIM_EASE_LINEAR;
  request.mp_uiStartColor = uiStartColor;
  request.mp_uiEndColor = uiEndColor;
  request.mp_fDuration = fDuration;
  // With bFromCurrent set, the fade starts from the colour shown now, and uiStartColor is only
  // used when it is clear.
  request.mp_bFromCurrent = bFromCurrent ? 1 : 0;
  animator.play(request);
}

void setNormalLayers(ClWidget* pWidget) {
  pWidget->setInt(gc_CUR_TEXTURE_LAYER.mp_uiHash, pWidget->getInt(gc_TEXTURE_LAYER));
  pWidget->setInt(gc_CUR_TEXT_LAYER.mp_uiHash, pWidget->getInt(gc_TEXT_LAYER));
}

void loadButton(ClWidget* pWidget, bool bLocalized) {
  // A loaded button counts as done, so focus changes fade normally until a timed transition
  // starts.
  pWidget->mp_bTransitionDone = 1;
  if (pWidget->hasString(gc_LOOK_OFF.mp_texture)) {
    // The localized load leaves the current image, shader and text shader unset; it only queues
    // the textures with the localized flag.
    if (!bLocalized) {
      applyImagePart(pWidget, gc_LOOK_OFF, false);
    }
    // Only the off and rollover textures are queued; the on looks' textures are not.
    ClUI::queueDeferredUITexture(pWidget->getString(gc_LOOK_OFF.mp_texture), bLocalized);
  }
  if (pWidget->hasString(gc_LOOK_ROLLOVER.mp_texture)) {
    ClUI::queueDeferredUITexture(pWidget->getString(gc_LOOK_ROLLOVER.mp_texture), bLocalized);
  }
  if (!bLocalized) {
    applyTextPart(pWidget, gc_LOOK_OFF);
  }
  // Colours snap to the off look with no fade, whichever load form is used.
  KvSetColorAtOnce(imageColor(pWidget), colorOf(pWidget, gc_LOOK_OFF.mp_textureColor));
  KvSetColorAtOnce(textColor(pWidget), colorOf(pWidget, gc_LOOK_OFF.mp_textColor));
  setNormalLayers(pWidget);
}

// A fade starts: no click and no back until the system procedures see "transitionTimer" run out.
void startFade(ClWidget* pWidget, u32 bOut, f32 fSeconds) {
  pWidget->mp_bTransitionDone = 0;
  // bOut is 1 for a fade out and 0 for a fade in, read later by the timer procedure to decide
  // whether input comes back.
  pWidget->mp_bTransitioningOut = bOut;
  pWidget->setFloat(gc_TRANSITION_TIMER.mp_uiHash, fSeconds);
  // Only the click and back bits are cleared; other input bits stay as they were.
  pWidget->mp_uiInputMask &= ~(gc_uiINPUT_CLICK | gc_uiINPUT_BACK);
}

}  // namespace

void KvSetColorAtOnce(ClAnimator<ClColor>& animator, u32 uiColor) {
  // Kind, end colour, current colour and end value are all set together, so the animator reads as
  // finished at uiColor.
  animator.mp_params.mp_iKind = gc_iANIM_PLAY_SET;
  animator.mp_params.mp_uiEndColor = uiColor;
  animator.mp_uiCurrentColor = uiColor;
  animator.mp_end = ClColor::fromARGB(uiColor);
}

void KvRetargetColor(ClAnimator<ClColor>& animator, u32 uiColor) {
  // An animator that is not running simply snaps to the new colour.
  if (!animator.mp_bActive) {
    KvSetColorAtOnce(animator, uiColor);
    return;
  }
  SAnimatorParams request{};
  request.mp_iKind = gc_iANIM_PLAY_ONCE;
  request.mp_iMethod = animator.mp_params.mp_iMethod;
  request.mp_uiEndColor = uiColor;
  // The running fade is restarted toward the new colour from the colour shown now, keeping the old
  // method and duration and passing the time already run as its head start.
  request.mp_fHeadStart = animator.mp_fCurrentTime;
  request.mp_fDuration = animator.mp_params.mp_fDuration;
  request.mp_bFromCurrent = 1;
  animator.play(request);
}

void systemButtonLoad(ClWidget* pWidget, WidgetEventProcedureCall*) { loadButton(pWidget, false); }

void systemButtonLocalizedLoad(ClWidget* pWidget, WidgetEventProcedureCall*) { loadButton(pWidget, true); }

void systemButtonTransitionInFromAlpha(ClWidget* pWidget, WidgetEventProcedureCall*) {
  const f32 fSeconds = pWidget->getFloat(gc_TRANSITION_IN_TIME);
  startFade(pWidget, 0, fSeconds);
  const SButtonLook& look = normalLook(pWidget);
  if (applyImagePart(pWidget, look, false)) {
    const u32 uiColor = colorOf(pWidget, look.mp_textureColor);
    // Fades from the target colour with its alpha cleared to the full colour. For example,
    // 0xFF336699 fades from 0x00336699 to 0xFF336699.
    fadeColor(imageColor(pWidget), uiColor & gc_uiRGB_MASK, uiColor, fSeconds, false);
  }
  applyTextPart(pWidget, look);
  const u32 uiText = colorOf(pWidget, look.mp_textColor);
  // The text always fades in, even when the look has no image.
  fadeColor(textColor(pWidget), uiText & gc_uiRGB_MASK, uiText, fSeconds, false);
}

void systemButtonImmediateTransitionIn(ClWidget* pWidget, WidgetEventProcedureCall*) {
  pWidget->mp_bTransitionDone = 1;
  pWidget->mp_bTransitioningOut = 0;
  const SButtonLook& look = normalLook(pWidget);
  if (applyImagePart(pWidget, look, false)) {
    KvSetColorAtOnce(imageColor(pWidget), colorOf(pWidget, look.mp_textureColor));
  }
  applyTextPart(pWidget, look);
  KvSetColorAtOnce(textColor(pWidget), colorOf(pWidget, look.mp_textColor));
}

void systemButtonTransitionOutToAlpha(ClWidget* pWidget, WidgetEventProcedureCall*) {
  const f32 fSeconds = pWidget->getFloat(gc_TRANSITION_OUT_TIME);
  startFade(pWidget, 1, fSeconds);
  for (ClAnimator<ClColor>& animator : pWidget->mp_aColorAnimators) {
    // Each colour animator fades from its current colour to the same colour with alpha 0; the
    // start argument 0 is unused because the fade starts from the current colour.
    fadeColor(animator, 0, animator.mp_uiCurrentColor & gc_uiRGB_MASK, fSeconds, true);
  }
}

void systemButtonImmediateTransitionOut(ClWidget* pWidget, WidgetEventProcedureCall*) {
  pWidget->mp_bTransitionDone = 1;
  pWidget->mp_bTransitioningOut = 1;
  for (ClAnimator<ClColor>& animator : pWidget->mp_aColorAnimators) {
    KvSetColorAtOnce(animator, animator.mp_uiCurrentColor & gc_uiRGB_MASK);
  }
  // Hidden only when visible, so setVisible runs only on a real change.
  if (pWidget->mp_bVisible) {
    pWidget->setVisible(0);
  }
  pWidget->callEventOnChildren("onTransitionOut");
}

void systemButtonGetFocus(ClWidget* pWidget, WidgetEventProcedureCall*) {
  // The rollover layers are optional; without them the current layers stay as they are.
  if (const WidgetProperty* pLayer = pWidget->findProperty(gc_TEXTURE_LAYER_ROLLOVER.mp_uiHash)) {
    pWidget->setInt(gc_CUR_TEXTURE_LAYER.mp_uiHash, *static_cast<const i32*>(pLayer->mp_pData));
  }
  if (const WidgetProperty* pLayer = pWidget->findProperty(gc_TEXT_LAYER_ROLLOVER.mp_uiHash)) {
    pWidget->setInt(gc_CUR_TEXT_LAYER.mp_uiHash, *static_cast<const i32*>(pLayer->mp_pData));
  }
  const SButtonLook& look = rolloverLook(pWidget);
  // Here the texture name is written before the shader, the reverse of the fade-in order.
  applyImagePart(pWidget, look, true);
  applyTextPart(pWidget, look);
  const u32 uiImage = colorOf(pWidget, look.mp_textureColor);
  const u32 uiText = colorOf(pWidget, look.mp_textColor);
  // During a fade in or out the colours are retargeted rather than restarted, so the transition
  // keeps its timing.
  if (!pWidget->mp_bTransitionDone) {
    KvRetargetColor(imageColor(pWidget), uiImage);
    KvRetargetColor(textColor(pWidget), uiText);
    return;
  }
  const f32 fSeconds = pWidget->getFloat(gc_ROLLOVER_IN_TIME);
  // Once settled, the rollover colours fade in from the colours shown now over
  // "buttonRolloverInTime".
  fadeColor(imageColor(pWidget), 0, uiImage, fSeconds, true);
  fadeColor(textColor(pWidget), 0, uiText, fSeconds, true);
}

void systemButtonLoseFocus(ClWidget* pWidget, WidgetEventProcedureCall*) {
  // The layers return to the normal ones unconditionally, since focus may have switched them to
  // the rollover layers.
  setNormalLayers(pWidget);
  const SButtonLook& look = normalLook(pWidget);
  const u32 uiImage = colorOf(pWidget, look.mp_textureColor);
  const u32 uiText = colorOf(pWidget, look.mp_textColor);
  if (!pWidget->mp_bTransitionDone) {
    KvRetargetColor(imageColor(pWidget), uiImage);
    KvRetargetColor(textColor(pWidget), uiText);
  } else {
    const f32 fSeconds = pWidget->getFloat(gc_ROLLOVER_OUT_TIME);
    fadeColor(imageColor(pWidget), 0, uiImage, fSeconds, true);
    fadeColor(textColor(pWidget), 0, uiText, fSeconds, true);
  }
  // The look's names are applied after the colour fades start; the colours were already read from
  // the look above.
  applyImagePart(pWidget, look, true);
  applyTextPart(pWidget, look);
}

void systemButtonClickSwitch(ClWidget* pWidget, WidgetEventProcedureCall* pData) {
  // A click is ignored until "transitionTimer" exists and has fallen to -0.5 or below. For
  // example, -0.3 is ignored and -0.6 switches.
  if (pWidget->findProperty(gc_TRANSITION_TIMER.mp_uiHash) == nullptr ||
      pWidget->getFloat(gc_TRANSITION_TIMER) > gc_fCLICK_SWITCH_SETTLE) {
    return;
  }
  KV_ASSERT_MSG(pData != nullptr, "pData");
  KV_ASSERT_MSG(pData != nullptr && pData->mp_iNumberWidgetEventProcedureCallDatas == 2,
                "pData->mp_iNumberWidgetEventProcedureCallDatas==2");
  // After the assertions, a bad record still returns instead of reading past it.
  if (pData == nullptr || pData->mp_iNumberWidgetEventProcedureCallDatas != 2) {
    return;
  }
  ClWidget* pSwitcher = ClUI::findWidget(getParamID(pData, 0));
  KV_ASSERT_MSG(pSwitcher != nullptr, "pSwitcher");
  ClWidget* pTarget = ClUI::findWidget(getParamID(pData, 1));
  KV_ASSERT_MSG(pTarget != nullptr, "pTarget");
  if (pSwitcher != nullptr && pTarget != nullptr) {
    // Switches without adding to the switch history, unlike systemSwitch.
    pSwitcher->switchTo(pTarget);
  }
}

void disableButton(ClWidget* pWidget) {
  // The button leaves the pointer's hot spots first, so it takes no further pointer input.
  buttonUnregisterWithPointer(pWidget);
  pWidget->setBool(gc_DISABLED.mp_uiHash, 1);
  pWidget->setBool(gc_GRID_DISABLED.mp_uiHash, 1);
  // The disabled colours are optional and snap at once when present; without them the current
  // colours stay.
  if (pWidget->findProperty(gc_TEXT_COLOR_DISABLED.mp_uiHash) != nullptr) {
    KvSetColorAtOnce(textColor(pWidget), colorOf(pWidget, gc_TEXT_COLOR_DISABLED));
  }
  if (pWidget->findProperty(gc_TEXTURE_COLOR_DISABLED.mp_uiHash) != nullptr) {
    KvSetColorAtOnce(imageColor(pWidget), colorOf(pWidget, gc_TEXTURE_COLOR_DISABLED));
  }
}

void systemDisableButton(ClWidget*, WidgetEventProcedureCall* pData) {
  KV_ASSERT_MSG(pData != nullptr, "pData");
  KV_ASSERT_MSG(pData != nullptr && pData->mp_iNumberWidgetEventProcedureCallDatas == 1,
                "pData->mp_iNumberWidgetEventProcedureCallDatas == 1");
  if (pData == nullptr || pData->mp_iNumberWidgetEventProcedureCallDatas != 1) {
    return;
  }
  // The button is found by name string, not by instance ID, and a missing button is skipped.
  if (ClWidget* pButton = ClUI::getWidget(getParamString(pData))) {
    disableButton(pButton);
  }
}

void systemButtonStartHeldEventTimer(ClWidget* pWidget, WidgetEventProcedureCall*) {
  // "timeUntilFirstHeldEvent" must exist; requireProperty is relied on to provide it.
  const WidgetProperty* pFirst = pWidget->requireProperty(gc_TIME_UNTIL_FIRST_HELD);
  pWidget->setFloat(gc_TIME_UNTIL_HELD_EVENT.mp_uiHash, *static_cast<const f32*>(pFirst->mp_pData));
  pWidget->setBool(gc_BUTTON_HELD.mp_uiHash, 1);
}

void systemButtonTickHeldEvent(ClWidget* pWidget, WidgetEventProcedureCall*) {
  if (pWidget->getInt(gc_BUTTON_HELD) == 0) {
    return;
  }
  // A button whose screen leaves takes no release ("onUnClick" passes it by): the repeat ends there, or it would
  // go on firing for a screen the player has left, and again when that screen comes back.
  if (!pWidget->mp_bVisible || ClUI::isWidgetLeaving(pWidget)) {
    pWidget->setBool(gc_BUTTON_HELD.mp_uiHash, 0);
    return;
  }
  const WidgetProperty* pLeft = pWidget->requireProperty(gc_TIME_UNTIL_HELD_EVENT);
  // Counts down on the gameplay clock.
  f32 fLeft = *static_cast<const f32*>(pLeft->mp_pData) -
              ClClock::m_aClockFrames[gc_uiCLOCK_GAMEPLAY].m_fFrameTime;
  // At most one event fires per tick. For example, 0.05 left with a frame time of 0.1 gives -0.05,
  // so the event fires and the delay resets to "timeUntilNextHeldEvents".
  if (fLeft < KV_ZERO) {
    pWidget->callEvent(gc_uiON_HELD_BUTTON_EVENT);
    fLeft = pWidget->getFloat(gc_TIME_UNTIL_NEXT_HELD);
  }
  pWidget->setFloat(gc_TIME_UNTIL_HELD_EVENT.mp_uiHash, fLeft);
}

void systemButtonStopHeldEventTimer(ClWidget* pWidget, WidgetEventProcedureCall*) {
  pWidget->setBool(gc_BUTTON_HELD.mp_uiHash, 0);
}

// Passes a null call record, so the windows' procedure must not read its parameters.
void buttonUnregisterWithPointer(ClWidget* pWidget) { systemWindowUnregisterWithPointer(pWidget, nullptr); }

void registerButtonsUIFunctions() {
  // Names that share a procedure: the hot-spot removal is the windows' one, the full focus grab the system one,
  // and the tooltips behave as the images' tooltips.
  static constexpr ClUIEventSystemFunctions::SNamedProcedure s_aProcedures[] = {
      {"systemButtonUnregisterWithMouse", systemWindowUnregisterWithPointer},
      {"systemButtonRender", systemButtonRender},
      {"systemButtonLoad", systemButtonLoad},
      {"systemButtonLocalizedLoad", systemButtonLocalizedLoad},
      {"systemButtonImmediateTransitionIn", systemButtonImmediateTransitionIn},
      {"systemButtonImmediateTransitionOut", systemButtonImmediateTransitionOut},
      {"systemButtonTransitionInFromAlpha", systemButtonTransitionInFromAlpha},
      {"systemButtonTransitionOutToAlpha", systemButtonTransitionOutToAlpha},
      {"systemButtonGrabFullFocus", systemGrabFullFocus},
      {"systemButtonGetFocus", systemButtonGetFocus},
      {"systemButtonLoseFocus", systemButtonLoseFocus},
      {"systemButtonClickSwitch", systemButtonClickSwitch},
      {"systemDisableButton", systemDisableButton},
      {"systemButtonStartHeldEventTimer", systemButtonStartHeldEventTimer},
      {"systemButtonTickHeldEvent", systemButtonTickHeldEvent},
      {"systemButtonStopHeldEventTimer", systemButtonStopHeldEventTimer},
      {"systemButtonShowTooltipIfPresent", systemImageShowTooltipIfPresent},
      {"systemButtonHideTooltipIfPresent", systemImageHideTooltipIfPresent},
  };
  ClUIEventSystemFunctions::registerFunctions(s_aProcedures);
}
