// libMtpwright.so's two exports.
#include "plugins/frame/PluginExports.h"
#include "plugins/mtpwright/MtpProgram.h"

KV_PLUGIN_EXPORTS(CKV4631MtpProgram)
