#pragma once
// What a page asks of the camera and microphone, the answer, and a device's
// state in a web view: shared by the capture rules and the web engine contract.
namespace qlm {

enum class MediaCaptureRequest { microphone, camera, cameraAndMicrophone, other };

enum class MediaCaptureDecision { grant, deny };

enum class CaptureState { none, active, muted };

}  // namespace qlm
