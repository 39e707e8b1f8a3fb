/*
 * Builds view and projection matrices from a camera's world matrix, pushes them on the graphics
 * matrix stacks, and flies a debug camera from input actions. ClCamera keeps position and rotation
 * in mp_world, whose columns 0, 1 and 2 the code uses as right, up and back axes in world space.
 * placeAt routes a world position through the parent when there is one. Each push needs a later
 * pop of the same stack: popView after pushView or pushMirroredView, and popProjection after
 * pushPerspective or pushOrtho. ClCameraDebug::update first moves along the axes the camera had at
 * the start of the call, then yaws and pitches.
 */
#include "Corvane/Camera/ClCamera.h"

#include <cmath>

#include "Corvane/GameModes/ClGameStateMgr.h"
#include "Corvane/Graphics/ClGraphics.h"
#include "Corvane/Input/ClInputManager.h"
#include "Corvane/System/ClClock.h"

// Static, so a zoom step taken through one debug camera holds for every debug camera that runs
// update.
f32 ClCameraDebug::ms_fSharedFieldOfView = 50.0f;

namespace {

// Holds v in the last column, the translation by v for column vectors; the other entries are as
// kv_matrix{} leaves them.
kv_matrix translation(const kv_vector3& v) {
  kv_matrix T;
  T.m[0][3] = v.x;
  T.m[1][3] = v.y;
  T.m[2][3] = v.z;
  return T;
}

// Rows right, up and back as the rotation part, times the translation by minus the eye.
void buildView(const kv_vector3& vRight, const kv_vector3& vUp, const kv_vector3& vBack, const kv_vector3& vEye,
               kv_matrix& out) {
  kv_matrix A;
  A.m[0][0] = vRight.x; A.m[0][1] = vRight.y; A.m[0][2] = vRight.z;
  A.m[1][0] = vUp.x;    A.m[1][1] = vUp.y;    A.m[1][2] = vUp.z;
  A.m[2][0] = vBack.x;  A.m[2][1] = vBack.y;  A.m[2][2] = vBack.z;
  // A point p maps to A(p - eye): with A the identity and eye (0, 0, 5), the origin lands at (0,
  // 0, -5).
  A.multiply(translation(-vEye), out);
}

f32 actionValue(i32 iAction) {
  // Each action keeps two values, and the low bit of the current input frame picks this frame's
  // slot.
  return ClInputManager::m_aDebugCameraActions[iAction].mp_afValues[ClInputManager::m_uiCurInputFrame & 1];
}

}  // namespace

ClCamera::ClCamera() {
  setIdentityTransform();
  setWorldRotation(kv_matrix{});
  placeAt({0.0f, 0.0f, 0.0f});
}

void ClCamera::placeAt(const kv_vector3& vPosition) {
  // With a parent, only the parent's world position is subtracted to get the offset, not its
  // rotation.
  if (mp_pParent != nullptr) {
    setRelativeOffset(vPosition - mp_pParent->getWorldPosition());
    updateFromParent();
  } else {
    setWorldPosition(vPosition);
  }
}

void ClCamera::getViewMatrix(kv_matrix& out) const {
  // With the identity rotation the third row is (0, 0, -1), so a point d in front of the eye gets
  // view z = +d, the sign the ortho z range n to f expects.
  const kv_matrix& W = mp_world;
  // Rows of the transposed rotation; the third is negated (the camera looks along minus its third column).
  buildView({W.m[0][0], W.m[1][0], W.m[2][0]}, {W.m[0][1], W.m[1][1], W.m[2][1]},
            {-W.m[0][2], -W.m[1][2], -W.m[2][2]}, W.getPosition(), out);
}

void ClCamera::getOrthoMatrix(kv_matrix& out) const {
  const f32 l = m_fOrthoLeft;
  const f32 r = m_fOrthoRight;
  const f32 t = m_fOrthoTop;
  const f32 b = m_fOrthoBottom;
  const f32 n = m_fOrthoNear;
  const f32 f = m_fOrthoFar;
  out = kv_matrix{};
  // Maps x from [l, r] and y from [b, t] to [-1, 1] and z from [n, f] to [0, 1]; with l = 0 and r
  // = 100, x = 0 gives 0 - 1 = -1 and x = 100 gives 2 - 1 = 1. Each pair of bounds must differ.
  out.m[0][0] = 2.0f / (r - l);
  out.m[1][1] = 2.0f / (t - b);
  out.m[2][2] = 1.0f / (f - n);
  out.m[0][3] = (l + r) / (l - r);
  out.m[1][3] = (t + b) / (b - t);
  // z = n gives n/(f - n) + n/(n - f) = 0, and z = f gives (f - n)/(f - n) = 1.
  out.m[2][3] = n / (n - f);
  out.m[3][3] = 1.0f;
}

void ClCamera::pushView() {
  kv_matrix view;
  getViewMatrix(view);
  ClGraphics::pushMatrix(E_MATRIX_STACK_VIEW, view);
}

void ClCamera::pushMirroredView(f32 fHeight) {
  const kv_vector3 vPosition = getWorldPosition();
  // Reflects the eye in the plane y = fHeight: with fHeight 0 and the camera at y 3, the mirrored
  // eye sits at y -3.
  const kv_vector3 vEye = {vPosition.x, 2.0f * fHeight - vPosition.y, vPosition.z};
  kv_vector3 vBack = mp_world.getColumn(2);
  vBack.y = -vBack.y;
  vBack.normalize();
  // Right and up are rebuilt from world +Y and the reflected back axis, so the mirrored view has
  // no roll.
  const kv_vector3 vRight = kv_vector3{0.0f, 1.0f, 0.0f}.cross(vBack).normalized();
  const kv_vector3 vUp = vBack.cross(vRight).normalized();
  kv_matrix view;
  buildView(vRight, vUp, -vBack, vEye, view);
  ClGraphics::pushMatrix(E_MATRIX_STACK_VIEW, view);
}

void ClCamera::popView() { ClGraphics::popMatrix(E_MATRIX_STACK_VIEW); }

void ClCamera::pushPerspective() {
  kv_matrix projection;
  // Reads the fields as they stand at the call; ClCameraDebug::update rewrites the field of view
  // and far distance.
  ClGraphics::buildPerspective(projection, m_fFieldOfView, m_fNear, m_fFar, m_fAspect);
  ClGraphics::pushMatrix(E_MATRIX_STACK_PROJECTION, projection);
}

void ClCamera::popProjection() { ClGraphics::popMatrix(E_MATRIX_STACK_PROJECTION); }

void ClCamera::pushOrtho() {
  kv_matrix projection;
  getOrthoMatrix(projection);
  ClGraphics::pushMatrix(E_MATRIX_STACK_PROJECTION, projection);
}

void ClCamera::setDirectionAndPosition(const kv_vector3& vDirection, const kv_vector3& vPosition) {
  const kv_vector3 vForward = vDirection.normalized();
  // Placed first, so the copy of mp_world taken next is of the placed camera; world +Y guides the
  // up axis.
  placeAt(vPosition);
  kv_matrix rotation = mp_world;
  rotation.setLookDirection(vForward, {0.0f, 1.0f, 0.0f});
  setWorldRotation(rotation);
}

ClCameraDebug::ClCameraDebug() {
  kv_matrix rotation;
  rotation.setRow(0, {0.99997014f, 0.0048895786f, -0.0059925239f});
  rotation.setRow(1, {0.0f, 0.77480561f, 0.63219976f});
  rotation.setRow(2, {0.0077342303f, -0.63218087f, 0.77478236f});
  setWorldRotation(rotation);
  placeAt({4.8189607f, 5.937681f, 9.863971f});
  // Lasts only until the first update that gets past the state check, which copies
  // ms_fSharedFieldOfView over it.
  m_fFieldOfView = 60.0f;
}

void ClCameraDebug::update() {
  if (ClGameStateMgr::getBoolState(0)) {
    return;
  }
  const SGameInputAction* pActions = ClInputManager::m_aDebugCameraActions;
  // Both zoom keys in one frame cancel. Steps of 5 from 50 keep the value on multiples of 5 from 5
  // to 170.
  if (ClGameStateMgr::getInputBlockedFrames() <= 0) {
    const SGameInputAction& narrower = pActions[E_DEBUG_CAMERA_NARROWER];
    const SGameInputAction& wider = pActions[E_DEBUG_CAMERA_WIDER];
    if (ClInputManager::isActionJustPressedForReader(narrower) && ms_fSharedFieldOfView > 5.0f) {
      ms_fSharedFieldOfView -= 5.0f;
    }
    if (ClInputManager::isActionJustPressedForReader(wider) && ms_fSharedFieldOfView < 170.0f) {
      ms_fSharedFieldOfView += 5.0f;
    }
  }
  m_fFieldOfView = ms_fSharedFieldOfView;

  const f32 fDT = ClClock::m_aClockFrames[0].m_fFrameTime;
  // Boost triples movement and turning alike.
  const f32 fSpeed = actionValue(E_DEBUG_CAMERA_BOOST) > gc_fACTION_PRESSED_THRESHOLD ? 3.0f : 1.0f;
  kv_vector3 vPosition = getWorldPosition();
  auto move = [&](i32 iAction, const kv_vector3& vAlong) {
    const f32 fValue = actionValue(iAction);
    if (fValue > gc_fACTION_PRESSED_THRESHOLD) {
      // A value of 1 over a frame time of 0.016 moves 250 x 1 x 0.016 = 4 units, or 12 with boost.
      vPosition += vAlong * (250.0f * fSpeed * fValue * fDT);
    }
  };
  // The axes are read before any turn, and all moves add up in vPosition for one placeAt.
  const kv_vector3 vRight = mp_world.getColumn(0);
  const kv_vector3 vUp = mp_world.getColumn(1);
  const kv_vector3 vBack = mp_world.getColumn(2);
  move(E_DEBUG_CAMERA_FORWARD, -vBack);
  move(E_DEBUG_CAMERA_BACKWARD, vBack);
  move(E_DEBUG_CAMERA_LEFT, -vRight);
  move(E_DEBUG_CAMERA_RIGHT, vRight);
  move(E_DEBUG_CAMERA_UP, vUp);
  move(E_DEBUG_CAMERA_DOWN, -vUp);
  placeAt(vPosition);

  // Only the 3x3 part is recomputed; column 3 comes unchanged from the copy of mp_world.
  auto turn = [&](const kv_vector3& vAxis, f32 fAngle) {
    // The columns turn about a world axis: W' = R x W with R the column form of the rotation.
    kv_matrix rowRotation;
    rowRotation.makeAxisRotation(vAxis, fAngle);
    kv_matrix R;
    rowRotation.transpose(R);
    kv_matrix turned = mp_world;
    for (i32 r = 0; r < 3; ++r) {
      for (i32 c = 0; c < 3; ++c) {
        // Reads mp_world, never turned, so no entry already overwritten enters the product.
        turned.m[r][c] = R.m[r][0] * mp_world.m[0][c] + R.m[r][1] * mp_world.m[1][c] + R.m[r][2] * mp_world.m[2][c];
      }
    }
    // Orthonormal again: rows rebuilt by cross products.
    const kv_vector3 vRow0 = turned.getRow(0).normalized();
    // Row 0 keeps its direction and the other two are forced perpendicular to it, so rounding over
    // many small turns cannot skew the matrix.
    const kv_vector3 vRow2 = vRow0.cross(turned.getRow(1)).normalized();
    const kv_vector3 vRow1 = vRow2.cross(vRow0).normalized();
    turned.setRow(0, vRow0);
    turned.setRow(1, vRow1);
    turned.setRow(2, vRow2);
    setWorldRotation(turned);
  };
  const f32 fYaw = actionValue(E_DEBUG_CAMERA_YAW);
  // Turning has no press threshold. A value of 1 at a frame time of 0.016 turns 1 x 1 x 0.25 x
  // 0.016 = 0.004 about the camera's own up column.
  if (fYaw != 0.0f) {
    turn(mp_world.getColumn(1), fYaw * fSpeed * 0.25f * fDT);
  }
  const f32 fPitch = actionValue(E_DEBUG_CAMERA_PITCH);
  if (fPitch != 0.0f) {
    const f32 fAngle = fPitch * fSpeed * 0.25f * fDT;
    // With m_bPitchNormal false the pitch is inverted.
    turn(mp_world.getColumn(0), m_bPitchNormal ? fAngle : -fAngle);
  }
  // Forced on every update that gets past the state check.
  m_fFar = 15000.0f;
}
