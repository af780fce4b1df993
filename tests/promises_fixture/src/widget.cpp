// Counts widgets; drawing them is not
// built yet.
const char* kMessage = "a file that does not exist yet";  // a message: not a comment
int widgets = 0;
