# The Linux desktop backend of the platform contracts: GTK 4, WebKitGTK 6.0,
# GIO and PAM, from the sources of every part (toolkit/, engine/, desktop/,
# keys/, files/). (qlm_platform_linux, in CMakeLists.txt beside this, holds
# the page bridge, the preferences file and the launcher badge this builds on.)
pkg_check_modules(QLM_GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(QLM_PAM REQUIRED IMPORTED_TARGET pam)
pkg_check_modules(QLM_ADWAITA REQUIRED IMPORTED_TARGET libadwaita-1)
pkg_check_modules(QLM_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(QLM_UNIX_PRINT REQUIRED IMPORTED_TARGET gtk4-unix-print)

# The blocking PAM check and the helper program that runs it, apart from the
# app so that a module that hangs or crashes cannot take the app with it.
pkg_check_modules(QLM_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
add_library(qlm_pam_check STATIC keys/pam_check.cpp)
target_link_libraries(qlm_pam_check PUBLIC PkgConfig::QLM_PAM PkgConfig::QLM_GLIB PRIVATE qlm_warnings)
target_include_directories(qlm_pam_check PUBLIC ${PROJECT_SOURCE_DIR})
add_executable(qlm_unlock_check keys/unlock_check_main.cpp)
target_link_libraries(qlm_unlock_check PRIVATE qlm_pam_check qlm_warnings)
# Beside the program, where the program looks for it.
set_target_properties(qlm_unlock_check PROPERTIES OUTPUT_NAME quellmoor-unlock-check
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/portal/main)

add_library(qlm_platform_gtk STATIC
  desktop/desktop_notifications.cpp
  engine/engine_facts.cpp
  toolkit/glib_main_queue.cpp
  toolkit/gtk_application.cpp
  desktop/gtk_away_signals.cpp
  desktop/gtk_colour_scheme.cpp
  toolkit/gtk_lock_cover.cpp
  toolkit/gtk_menu_model.cpp
  toolkit/gtk_print_sheet.cpp
  toolkit/gtk_sheets.cpp
  toolkit/gtk_shell.cpp
  engine/gtk_web_engine.cpp
  engine/gtk_content_controller.cpp
  engine/gtk_web_view.cpp
  engine/gtk_web_view_capture.cpp
  engine/gtk_web_view_dialogs.cpp
  engine/gtk_web_view_navigation.cpp
  engine/gtk_web_view_overlay.cpp
  toolkit/gtk_window.cpp
  toolkit/widget_css.cpp
  linux_platform.cpp
  linux_services.cpp
  linux_settings_services.cpp
  toolkit/gtk_settings_window.cpp
  keys/pam_authentication.cpp
  toolkit/portal_gtk_application.cpp
  keys/gtk_policy_evaluator.cpp
  engine/reply_json.cpp
  toolkit/startup_watch.cpp
  toolkit/window_snapshots.cpp
  desktop/user_timers.cpp)
# The window snapshots the end-to-end tests read exist in test builds only.
target_compile_definitions(qlm_platform_gtk PRIVATE QLM_WINDOW_SNAPSHOTS=$<BOOL:${QLM_TEST_DEVICES}>)
target_link_libraries(qlm_platform_gtk
  PUBLIC qlm_platform qlm_platform_linux qlm_platform_keys qlm_core qlm_lock PkgConfig::QLM_GTK PkgConfig::QLM_WEBKIT PkgConfig::QLM_GIO
         PkgConfig::QLM_PAM PkgConfig::QLM_UNIX_PRINT PkgConfig::QLM_ADWAITA PkgConfig::QLM_SECRET qlm_pam_check Boost::json
  PRIVATE qlm_warnings)
add_dependencies(qlm_platform_gtk qlm_unlock_check)
find_package(Threads REQUIRED)
target_link_libraries(qlm_platform_gtk PUBLIC Threads::Threads)

if(QLM_BUILD_TESTS)
  # The backend's rules around the engine's gaps, without a display.
  qlm_add_test(qlm_platform_gtk_unit_tests
    SOURCES engine/tests/engine_facts_test.cpp toolkit/tests/menu_model_test.cpp engine/tests/reply_json_test.cpp desktop/tests/user_timers_test.cpp
            files/tests/preferences_defaults_test.cpp toolkit/tests/activation_id_test.cpp
    LIBS qlm_platform_gtk)

  # The real pieces under scripts/test-session (Xvfb, a private session bus).
  # PAM runs under pam_wrapper with a service of its own; the Trash and the
  # app's files live in folders of the build tree, never the user's.
  set(qlm_gtk_test_home ${CMAKE_CURRENT_BINARY_DIR}/e2e-home)
  set(qlm_pam_dir ${CMAKE_CURRENT_BINARY_DIR}/e2e-pam)
  find_library(QLM_PAM_WRAPPER_LIBRARY NAMES pam_wrapper)
  find_file(QLM_PAM_MATRIX_MODULE pam_matrix.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pam_wrapper NO_DEFAULT_PATH)
  file(MAKE_DIRECTORY ${qlm_pam_dir} ${qlm_gtk_test_home}/data ${qlm_gtk_test_home}/config ${qlm_gtk_test_home}/cache)
  file(WRITE ${qlm_pam_dir}/qlm-unlock-test
    "auth required ${QLM_PAM_MATRIX_MODULE}\naccount required ${QLM_PAM_MATRIX_MODULE}\n")
  # libpam's fallback for a service without a file of its own, denying as
  # many systems' "other" does.
  find_file(QLM_PAM_DENY_MODULE pam_deny.so
    PATHS /lib/${CMAKE_LIBRARY_ARCHITECTURE}/security /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/security NO_DEFAULT_PATH)
  # Services whose module hangs or crashes, for the unlock check's time limit.
  add_library(qlm_test_pam_module MODULE keys/tests/stuck_pam_module.cpp)
  target_link_libraries(qlm_test_pam_module PRIVATE PkgConfig::QLM_PAM)
  foreach(behaviour hang crash)
    file(GENERATE OUTPUT ${qlm_pam_dir}/qlm-unlock-${behaviour} CONTENT
      "auth required $<TARGET_FILE:qlm_test_pam_module> ${behaviour}\naccount required ${QLM_PAM_MATRIX_MODULE}\n")
  endforeach()
  file(WRITE ${qlm_pam_dir}/other "auth required ${QLM_PAM_DENY_MODULE}\naccount required ${QLM_PAM_DENY_MODULE}\n")
  pkg_check_modules(QLM_X11 REQUIRED IMPORTED_TARGET x11 xtst)
  # A two-origin page server for the frame tests.
  pkg_check_modules(QLM_GTK_TEST_HTTP REQUIRED IMPORTED_TARGET cpp-httplib)
  # HOME too: GIO uses the home trash only for files on the home folder's
  # file system, and the session's own home may be on a tmpfs /tmp.
  set(qlm_gtk_e2e_environment
    "HOME=${qlm_gtk_test_home}"
    "XDG_DATA_HOME=${qlm_gtk_test_home}/data"
    "XDG_CONFIG_HOME=${qlm_gtk_test_home}/config"
    "XDG_CACHE_HOME=${qlm_gtk_test_home}/cache"
    "GSK_RENDERER=cairo"
    # Screenshots of the tests are kept here.
    "QLM_TEST_OUTPUT_DIR=${CMAKE_CURRENT_BINARY_DIR}")
  # pam_wrapper is preloaded only where PAM runs: the web engine's helper
  # processes inherit the preload and do not start with it.
  set(qlm_gtk_pam_environment ${qlm_gtk_e2e_environment}
    "LD_PRELOAD=${QLM_PAM_WRAPPER_LIBRARY}"
    "PAM_WRAPPER=1"
    "PAM_WRAPPER_SERVICE_DIR=${qlm_pam_dir}"
    # In sanitizer builds the preload stands before the sanitizer runtime.
    "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0")
  # What the tests put on the session bus themselves; GLib only, so the
  # released-build checks link it too.
  add_library(qlm_gtk_test_bus STATIC tests/session_connection.cpp tests/settings_portal_stand_in.cpp)
  target_include_directories(qlm_gtk_test_bus PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(qlm_gtk_test_bus PUBLIC PkgConfig::QLM_GIO Threads::Threads PRIVATE qlm_warnings)
  foreach(suite e2e pam settings scale)
    set(extra_libraries "")
    if(suite STREQUAL "pam")
      set(sources keys/tests/pam_e2e_test.cpp)
      set(environment ${qlm_gtk_pam_environment})
    elseif(suite STREQUAL "settings")
      # The settings window and About panel with the real delegate.
      set(sources toolkit/tests/settings_e2e_test.cpp)
      set(environment ${qlm_gtk_e2e_environment} "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1")
      set(extra_libraries qlm_app)
    elseif(suite STREQUAL "scale")
      # On a monitor at a fractional scale: the scale's own cases and the video pane's.
      set(sources engine/tests/fractional_scale_e2e_test.cpp engine/tests/pane_e2e_test.cpp tests/page_server.cpp)
      set(environment ${qlm_gtk_e2e_environment} "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1")
    else()
      set(sources toolkit/tests/main_queue_e2e_test.cpp toolkit/tests/sheets_e2e_test.cpp toolkit/tests/menu_e2e_test.cpp
                  desktop/tests/away_e2e_test.cpp tests/trash_e2e_test.cpp engine/tests/web_view_e2e_test.cpp
                  engine/tests/frame_attribution_e2e_test.cpp engine/tests/child_window_e2e_test.cpp engine/tests/pane_e2e_test.cpp
                  tests/page_server.cpp desktop/tests/colour_scheme_e2e_test.cpp
                  desktop/tests/notifications_e2e_test.cpp engine/tests/renderer_e2e_test.cpp toolkit/tests/activation_e2e_test.cpp)
      # Only about:blank and a silent local socket are loaded; the engine's
      # sandbox cannot set itself up inside the test session's container.
      set(environment ${qlm_gtk_e2e_environment} "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1")
    endif()
    add_executable(qlm_platform_gtk_${suite}_tests tests/e2e_fixture.cpp ${sources})
    target_link_libraries(qlm_platform_gtk_${suite}_tests PRIVATE qlm_platform_gtk qlm_gtk_test_bus qlm_navigation qlm_capture qlm_doxy
      PkgConfig::QLM_X11
      PkgConfig::QLM_GTK_TEST_HTTP ${extra_libraries}
      GTest::gtest GTest::gtest_main qlm_warnings)
    target_compile_definitions(qlm_platform_gtk_${suite}_tests PRIVATE
      QLM_TEST_PAM_SERVICE="qlm-unlock-test" QLM_TEST_HOME="${qlm_gtk_test_home}"
      QLM_TEST_UNLOCK_CHECK="$<TARGET_FILE:qlm_unlock_check>"
      QLM_WEB_EXTENSION_DIR="${QLM_WEB_EXTENSION_DIR}"
      QLM_TEST_INFO_PLIST="${PROJECT_BINARY_DIR}/portal/install/bundle/Info.plist"
      QLM_TEST_APP_ICON="${PROJECT_SOURCE_DIR}/portal/resources/AppIcon.svg"
      QLM_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots"
      QLM_TEST_ATSPI_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/tests/atspi_tree.py")
    add_dependencies(qlm_platform_gtk_${suite}_tests qlm_bridge_webext qlm_test_pam_module qlm_unlock_check)
    # Every test (and the listing of them) runs through env with these
    # settings: the one way that reaches each discovered test as a whole.
    set_target_properties(qlm_platform_gtk_${suite}_tests PROPERTIES
      CROSSCOMPILING_EMULATOR "/usr/bin/env;${environment}")
    if(suite STREQUAL "scale")
      # Each scale in a session of its own on headless mutter, whatever
      # session ctest runs in (label `scale`: once, not in every lane).
      foreach(scale 1.25 1.5)
        set(output "${CMAKE_CURRENT_BINARY_DIR}/scale-${scale}")
        file(MAKE_DIRECTORY "${output}")
        add_test(NAME FractionalScaleE2e.At${scale}
          COMMAND /usr/bin/env QLM_SESSION=wayland QLM_WAYLAND_COMPOSITOR=mutter QLM_WAYLAND_SCALE=${scale}
            ${PROJECT_SOURCE_DIR}/scripts/test-session /usr/bin/env ${environment} QLM_TEST_OUTPUT_DIR=${output}
            $<TARGET_FILE:qlm_platform_gtk_scale_tests>
            --gtest_filter=FractionalScaleE2e.*:PaneE2e.ThePaneCoversTheBoxOfThePageUnderItAtEachZoom)
        set_tests_properties(FractionalScaleE2e.At${scale} PROPERTIES LABELS scale TIMEOUT 120
          SKIP_REGULAR_EXPRESSION "${QLM_GTEST_ALL_SKIPPED}")
      endforeach()
      continue()
    endif()
    # The tests share one session bus (and the screen savers' names on it),
    # so they run one at a time.
    gtest_discover_tests(qlm_platform_gtk_${suite}_tests DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS e2e TIMEOUT 60 RESOURCE_LOCK qlm_test_session_bus)
  endforeach()

  # The device keys on a throw-away swtpm, the session's keyring, a stand-in
  # fprintd on the session bus and PAM under pam_wrapper.
  add_executable(qlm_platform_gtk_keys_tests tests/e2e_fixture.cpp tests/page_server.cpp keys/tests/swtpm.cpp
    keys/tests/fprintd_standin.cpp keys/tests/keys_e2e_test.cpp)
  target_link_libraries(qlm_platform_gtk_keys_tests PRIVATE qlm_platform_gtk qlm_gtk_test_bus qlm_navigation qlm_capture qlm_staffkey_device
    qlm_grant_device PkgConfig::QLM_X11 PkgConfig::QLM_GTK_TEST_HTTP GTest::gtest GTest::gtest_main qlm_warnings)
  target_compile_definitions(qlm_platform_gtk_keys_tests PRIVATE QLM_TEST_DEVICES=$<BOOL:${QLM_TEST_DEVICES}>
    QLM_TEST_ATSPI_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/tests/atspi_tree.py"
    QLM_TEST_PAM_SERVICE="qlm-unlock-test" QLM_TEST_HOME="${qlm_gtk_test_home}"
    QLM_TEST_UNLOCK_CHECK="$<TARGET_FILE:qlm_unlock_check>"
    QLM_WEB_EXTENSION_DIR="${QLM_WEB_EXTENSION_DIR}")
  add_dependencies(qlm_platform_gtk_keys_tests qlm_bridge_webext qlm_test_pam_module qlm_unlock_check)
  set_target_properties(qlm_platform_gtk_keys_tests PROPERTIES
    CROSSCOMPILING_EMULATOR "/usr/bin/env;${qlm_gtk_pam_environment};QLM_FPRINTD_BUS=session")
  gtest_discover_tests(qlm_platform_gtk_keys_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS e2e TIMEOUT 120 RESOURCE_LOCK qlm_test_session_bus)

  # The window snapshots as a released build has them (none), whatever this
  # build's setting.
  add_library(qlm_window_snapshots_released STATIC toolkit/window_snapshots.cpp)
  target_compile_definitions(qlm_window_snapshots_released PRIVATE QLM_WINDOW_SNAPSHOTS=0)
  target_include_directories(qlm_window_snapshots_released PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(qlm_window_snapshots_released PUBLIC PkgConfig::QLM_GTK PRIVATE qlm_warnings)
  add_executable(qlm_window_snapshots_released_tests toolkit/tests/window_snapshots_released_test.cpp)
  target_link_libraries(qlm_window_snapshots_released_tests PRIVATE qlm_window_snapshots_released qlm_gtk_test_bus
    GTest::gtest GTest::gtest_main qlm_warnings)
  add_test(NAME WindowSnapshots.AReleasedBuildExportsNone
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-session $<TARGET_FILE:qlm_window_snapshots_released_tests>)
  set_tests_properties(WindowSnapshots.AReleasedBuildExportsNone PROPERTIES LABELS e2e TIMEOUT 60
                       SKIP_REGULAR_EXPRESSION "${QLM_GTEST_ALL_SKIPPED}")

  # The TPM store as a released build has it, against a swtpm the environment names.
  add_executable(qlm_tpm_transport_tests keys/tests/tpm_transport_test.cpp keys/tests/swtpm.cpp)
  target_link_libraries(qlm_tpm_transport_tests PRIVATE qlm_tpm_store_released GTest::gtest GTest::gtest_main
    qlm_warnings)
  gtest_discover_tests(qlm_tpm_transport_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS e2e TIMEOUT 60)
endif()
