/*
 * Fills the fields known at the statement; module, category and text start empty.
 */
#include "vornLogMessage.h"

vorn::LogMessage::LogMessage(LogLevel level_, const std::string &filePath_, int lineNumber_, const std::string &functionName_)
  : level(level_), filePath(filePath_), lineNumber(lineNumber_), functionName(functionName_)
{
}
