/* A program whose one library of its own lies beside it. */
int depwalk_origin_value(void);
int main(void) { return depwalk_origin_value() == 42 ? 0 : 1; }
