# The settings of a build: addresses and public keys baked into the program.
# Each is checked here and written into one generated header, build_settings.h.

# tallibo_setting(<name> <default> <pattern> <what it must be> <description>)
function(tallibo_setting name default pattern must doc)
  set(${name} "${default}" CACHE STRING "${doc}")
  if(NOT "${${name}}" MATCHES "${pattern}")
    message(FATAL_ERROR "${name} must be ${must}: ${${name}}")
  endif()
endfunction()

string(REPEAT "[0-9A-Fa-f]" 4 hex4)
set(guid "${hex4}${hex4}-${hex4}-${hex4}-${hex4}-${hex4}${hex4}${hex4}")
# The base64 text of a raw Ed25519 public key (32 bytes), or nothing.
set(public_key "^([A-Za-z0-9+/]+=)?$")

# Where the application's own releases come from and the key that signs their
# manifests. The defaults trust no release: set both for a real build.
tallibo_setting(TALLIBO_SERVER_URL "https://corvana.invalid" "^https://[^/?#@\"]+$" "an https origin"
  "The maker's server (an https origin): update manifests and packages")
tallibo_setting(TALLIBO_UPDATE_PUBLIC_KEY "" "${public_key}" "the base64 text of 32 bytes"
  "Base64 of the raw Ed25519 public key (32 bytes) that signs release manifests")
tallibo_setting(TALLIBO_APP_ID "tallibo" "^[A-Za-z0-9._-]+$" "a plain identifier"
  "The application identifier that release manifests name")
# The origin the maker's server had before it moved (empty: it never moved);
# the prospecting application moves a session stored under it to the current one.
tallibo_setting(PROSPIRA_PREVIOUS_SERVER_URL "" "^(https://[^/?#@\"]+)?$" "empty or an https origin"
  "The previous https origin of the maker's server")
# The Microsoft identity-platform registration the mail sign-in uses unless the
# settings name another one; empty: the user must enter one.
tallibo_setting(TALLIBO_MS_CLIENT_ID "" "^(${guid})?$" "a GUID"
  "Default Application (client) ID of the Microsoft mail sign-in")
# The maker's account service: the backend's public anonymous key (not a secret;
# empty until a real build sets it).
tallibo_setting(TALLIBO_ANON_KEY "" "^[A-Za-z0-9._-]*$" "a plain token"
  "The hosted backend's public anonymous API key")
# The key that signs company configuration files. The default trusts no file: set it for a real build.
tallibo_setting(TALLIBO_CONFIG_PUBLIC_KEY "" "${public_key}" "the base64 text of 32 bytes"
  "Base64 of the raw Ed25519 public key (32 bytes) that signs company configuration files")
# Where problem reports are addressed. The default reaches nobody: set it for a real build.
tallibo_setting(TALLIBO_SUPPORT_MAILBOX "support@corvana.invalid" "^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$"
  "a plain mail address" "The maker's support mailbox for problem reports")
# The support telephone shown beside the version (empty: none).
tallibo_setting(TALLIBO_SUPPORT_PHONE "" "^[0-9 +()./-]*$" "a telephone number"
  "The maker's support telephone shown in the settings")

# The maker's public web site, where each company has a page.
tallibo_setting(PROSPIRA_SITE_URL "https://corvana.invalid" "^https://[^/?#@\"]+$" "an https origin"
  "The maker's public web site (an https origin): company pages")
# The Google Maps Platform key of the map, places and satellite page (not a
# secret: Google restricts it; empty until a real build sets it).
tallibo_setting(PROSPIRA_GOOGLE_MAPS_KEY "" "^[A-Za-z0-9_-]*$" "a plain token"
  "The Google Maps Platform API key")

# The length of a key is checked apart: CMake's expressions have no counted repeats.
foreach(key TALLIBO_UPDATE_PUBLIC_KEY TALLIBO_CONFIG_PUBLIC_KEY)
  string(LENGTH "${${key}}" length)
  if(NOT (length EQUAL 0 OR length EQUAL 44))
    message(FATAL_ERROR "${key} must be the base64 text of 32 bytes")
  endif()
endforeach()

configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in"
  "${PROJECT_BINARY_DIR}/generated/build_settings.h" @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE "${PROJECT_BINARY_DIR}/generated")
