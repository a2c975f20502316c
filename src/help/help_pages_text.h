// help_pages.txt, compiled in (see CMakeLists.txt).
#pragma once

extern const char* const HelpPagesText;
