/* A library that a fixture program finds through its $ORIGIN run path. */
int depwalk_origin_value(void) { return 42; }
