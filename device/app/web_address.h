// The maker's web address the main view and the progress dialog show.
#pragma once

namespace device_app {

inline constexpr char kWebAddress[] = "www.parcelkeep.example";

}  // namespace device_app
