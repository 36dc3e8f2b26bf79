-- Procedures: the public ones are the remote procedures of the signed-in
-- user (the reachability check also before sign-in); helpers are nobody's.
revoke execute on all functions in schema public from public, anon, authenticated;
revoke execute on all functions in schema private from public, anon;
grant execute on all functions in schema public to authenticated;
grant execute on function public.database_ping() to anon;
grant execute on all functions in schema private to authenticated;

alter default privileges in schema public revoke execute on functions from public, anon;
