# The settings of a build: addresses and public keys baked into the program.
# Each is checked here and written into one generated header, build_settings.h.

# Where the application's own releases come from and the key that signs their
# manifests. The defaults trust no release: set both for a real build.
set(TALLIBO_SERVER_URL "https://corvana.invalid" CACHE STRING
  "The maker's server (an https origin): update manifests and packages")
set(TALLIBO_UPDATE_PUBLIC_KEY "" CACHE STRING
  "Base64 of the raw Ed25519 public key (32 bytes) that signs release manifests")
set(TALLIBO_APP_ID "tallibo" CACHE STRING "The application identifier that release manifests name")
if(NOT TALLIBO_SERVER_URL MATCHES "^https://[^/?#@\"]+$")
  message(FATAL_ERROR "TALLIBO_SERVER_URL must be an https origin: ${TALLIBO_SERVER_URL}")
endif()
string(LENGTH "${TALLIBO_UPDATE_PUBLIC_KEY}" tallibo_key_length)
if(NOT (tallibo_key_length EQUAL 0 OR (tallibo_key_length EQUAL 44 AND TALLIBO_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$")))
  message(FATAL_ERROR "TALLIBO_UPDATE_PUBLIC_KEY must be the base64 text of 32 bytes")
endif()
if(NOT TALLIBO_APP_ID MATCHES "^[A-Za-z0-9._-]+$")
  message(FATAL_ERROR "TALLIBO_APP_ID must be a plain identifier: ${TALLIBO_APP_ID}")
endif()

# The Microsoft identity-platform registration the mail sign-in uses unless the
# settings name another one; empty: the user must enter one.
set(TALLIBO_MS_CLIENT_ID "" CACHE STRING "Default Application (client) ID of the Microsoft mail sign-in")
string(REPEAT "[0-9A-Fa-f]" 4 tallibo_hex4)
set(tallibo_guid "${tallibo_hex4}${tallibo_hex4}-${tallibo_hex4}-${tallibo_hex4}-${tallibo_hex4}-${tallibo_hex4}${tallibo_hex4}${tallibo_hex4}")
if(NOT (TALLIBO_MS_CLIENT_ID STREQUAL "" OR TALLIBO_MS_CLIENT_ID MATCHES "^${tallibo_guid}$"))
  message(FATAL_ERROR "TALLIBO_MS_CLIENT_ID must be a GUID: ${TALLIBO_MS_CLIENT_ID}")
endif()

# The maker's account service: the backend's public anonymous key (not a secret;
# empty until a real build sets it). The server is TALLIBO_SERVER_URL, the
# support address TALLIBO_SUPPORT_MAILBOX.
set(TALLIBO_ANON_KEY "" CACHE STRING "The hosted backend's public anonymous API key")
if(NOT TALLIBO_ANON_KEY MATCHES "^[A-Za-z0-9._-]*$")
  message(FATAL_ERROR "TALLIBO_ANON_KEY must be a plain token")
endif()

# The key that signs company configuration files. The default trusts no file: set it for a real build.
set(TALLIBO_CONFIG_PUBLIC_KEY "" CACHE STRING
  "Base64 of the raw Ed25519 public key (32 bytes) that signs company configuration files")
string(LENGTH "${TALLIBO_CONFIG_PUBLIC_KEY}" tallibo_config_key_length)
if(NOT (tallibo_config_key_length EQUAL 0 OR (tallibo_config_key_length EQUAL 44 AND TALLIBO_CONFIG_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$")))
  message(FATAL_ERROR "TALLIBO_CONFIG_PUBLIC_KEY must be the base64 text of 32 bytes")
endif()

# Where problem reports are addressed. The default reaches nobody: set it for a real build.
set(TALLIBO_SUPPORT_MAILBOX "support@corvana.invalid" CACHE STRING "The maker's support mailbox for problem reports")
if(NOT TALLIBO_SUPPORT_MAILBOX MATCHES "^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$")
  message(FATAL_ERROR "TALLIBO_SUPPORT_MAILBOX must be a plain mail address: ${TALLIBO_SUPPORT_MAILBOX}")
endif()

configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in"
  "${PROJECT_BINARY_DIR}/generated/build_settings.h" @ONLY)
add_library(build_settings INTERFACE)
target_include_directories(build_settings INTERFACE "${PROJECT_BINARY_DIR}/generated")
