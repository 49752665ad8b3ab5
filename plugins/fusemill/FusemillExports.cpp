// libFusemill.so's two exports.
#include "plugins/frame/PluginExports.h"
#include "plugins/fusemill/ACDCOTPProgram.h"

KV_PLUGIN_EXPORTS(CKVACDCOTPProgram)
