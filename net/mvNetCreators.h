#pragma once

// Gives "new_server" and "new_client" their creators.
void registerNetCreators();
