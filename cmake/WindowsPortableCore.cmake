# Stand-in for src/ and tools/ in the Windows build while their operating-system code has
# only its Linux implementation: the core's and the substitute module's portable sources,
# under the targets' real names, so that the tests link as they will against the real
# libraries. Goes away when src/CMakeLists.txt picks its windows/ sources.

add_library(quelvar_core STATIC
  ${PROJECT_SOURCE_DIR}/src/firmware/HexText.cpp
  ${PROJECT_SOURCE_DIR}/src/firmware/SRecordCheck.cpp
  ${PROJECT_SOURCE_DIR}/src/firmware/CountRecord.cpp
  ${PROJECT_SOURCE_DIR}/src/firmware/UploadRecords.cpp
  ${PROJECT_SOURCE_DIR}/src/firmware/windows/HugePages.cpp
  ${PROJECT_SOURCE_DIR}/src/firmware/RecordTextFault.cpp
  ${PROJECT_SOURCE_DIR}/src/firmware/FileFault.cpp
  ${PROJECT_SOURCE_DIR}/src/firmware/RecordList.cpp
  ${PROJECT_SOURCE_DIR}/src/firmware/RecordListSummary.cpp
  ${PROJECT_SOURCE_DIR}/src/firmware/LocalCheck.cpp
  ${PROJECT_SOURCE_DIR}/src/firmware/LocalCheckFault.cpp
  ${PROJECT_SOURCE_DIR}/src/link/LinkCause.cpp
  ${PROJECT_SOURCE_DIR}/src/link/ModuleReply.cpp
  ${PROJECT_SOURCE_DIR}/src/link/FailureTable.cpp
  ${PROJECT_SOURCE_DIR}/src/link/RecordSending.cpp
  ${PROJECT_SOURCE_DIR}/src/netlink/DottedAddress.cpp
  ${PROJECT_SOURCE_DIR}/src/netlink/ReplyDecoding.cpp
  ${PROJECT_SOURCE_DIR}/src/seriallink/PortOpenFailure.cpp
)
target_include_directories(quelvar_core PUBLIC
  ${PROJECT_SOURCE_DIR}/src
  ${CMAKE_BINARY_DIR}/generated)
quelvar_warnings(quelvar_core)

add_library(quelvar_module_sim STATIC
  ${PROJECT_SOURCE_DIR}/tools/module-sim/ModuleRecord.cpp
  ${PROJECT_SOURCE_DIR}/tools/module-sim/ModuleImage.cpp
  ${PROJECT_SOURCE_DIR}/tools/module-sim/Fault.cpp
  ${PROJECT_SOURCE_DIR}/tools/module-sim/ModuleBehaviour.cpp
  ${PROJECT_SOURCE_DIR}/tools/module-sim/EventText.cpp
  ${PROJECT_SOURCE_DIR}/tools/module-sim/ModuleSession.cpp
  ${PROJECT_SOURCE_DIR}/tools/module-sim/OutgoingQueue.cpp
)
target_include_directories(quelvar_module_sim PUBLIC ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(quelvar_module_sim PUBLIC quelvar_core)
quelvar_warnings(quelvar_module_sim)
