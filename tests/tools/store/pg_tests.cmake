# The connection to the shared store, against a real PostgreSQL server of
# the tests' own (tests/support/postgres_server.h).
add_executable(test_pg_connection pg_connection_test.cpp)
target_link_libraries(test_pg_connection PRIVATE quelb_pg quelb_test_postgres GTest::gtest_main)
quelb_strict(test_pg_connection)
gtest_discover_tests(test_pg_connection NO_PRETTY_VALUES PROPERTIES LABELS postgres)

# The record store's contract and its reconnection on the same kind of
# server, a database of its own for each test.
add_executable(test_pg_store record_store_contract_test.cpp pg_store_test.cpp)
target_link_libraries(test_pg_store PRIVATE quelb_store quelb_pg quelb_test_postgres GTest::gtest_main)
quelb_strict(test_pg_store)
gtest_discover_tests(test_pg_store NO_PRETTY_VALUES PROPERTIES LABELS postgres)
