// The empty store the program carries and writes as db2.smsdb2 when none exists.
// Built from desktop/store/template/make_store_template.cpp.
#pragma once

#include <string_view>

namespace desktop_store {

std::string_view StoreTemplate();

}  // namespace desktop_store
